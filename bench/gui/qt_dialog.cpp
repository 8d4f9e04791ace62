// The toolkit's own floor in gui_bench.py's table: a bare Qt 6 Widgets dialog of one label and
// one button, no more than any program of this toolkit must start and draw.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Qt dialog");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("A bare Qt 6 Widgets dialog", &dialog));
    auto* close = new QPushButton("Close", &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    dialog.show();
    return application.exec();
}
