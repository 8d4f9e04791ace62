// Reading a whole file through the run-time, for the model and the learnt words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace predict {

// Returns 0 with the contents of the file `name` in `data`, 1 when it holds more than `most`
// bytes (`data` then holds the first `most`), or -1 with errno set when it cannot be read.
int read_whole(std::string_view name, std::size_t most, std::string& data);

} // namespace predict
