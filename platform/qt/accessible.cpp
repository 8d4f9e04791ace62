#include "platform/qt/accessible.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QTextCursor>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/qt/widgets.hpp"
#include "platform/qt/x11.hpp"

namespace win::qt {
namespace {

constexpr const char* held_property = "vk_held";
constexpr const char* meaning_property = "vk_picture_meaning";
constexpr const char* highlighted_property = "vk_highlighted"; // a control, or a list's entry
constexpr const char* group_property = "vk_group";

bool highlighted(const QWidget* control, int entry = -1) {
    const QVariant mark = control->property(highlighted_property);
    return mark.isValid() && mark.toInt() == entry;
}

// How a top-level window is drawn: where its top-left pixel is on the screen, and how many
// screen pixels one of Qt's takes.
struct drawing {
    QPoint origin;
    double ratio = 1;
};

// Where the X server draws the top-left pixel of `window`; nothing off X11.
std::optional<QPoint> x11_origin(const QWindow* window) {
    xcb_connection_t* c = x11_connection();
    if (!c || !window->handle()) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry) return std::nullopt;
    const auto place = owned(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr));
    if (!place) return std::nullopt;
    return QPoint(place->dst_x, place->dst_y);
}

// Qt keeps a window's place in its own pixels, which its scale factor makes larger than the
// screen's, and only as right as the window manager told it: not every one says where it put a
// dialog it placed itself. The X server knows where it draws the window.
std::optional<drawing> drawing_of(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle) return std::nullopt;
    const double ratio = handle->devicePixelRatio();
    if (const std::optional<QPoint> origin = x11_origin(handle)) return drawing{*origin, ratio};
    const QPoint corner = handle->screen() ? handle->screen()->geometry().topLeft() : QPoint();
    const QPointF from_corner = QPointF(window->mapToGlobal(QPoint()) - corner) * ratio;
    return drawing{corner + from_corner.toPoint(), ratio};
}

// Where `local`, in `widget`'s own pixels, is drawn on the screen; empty while it is not shown.
QRect drawn(const QWidget* widget, const QRect& local) {
    const QWidget* window = widget->window();
    const std::optional<drawing> d = window->isVisible() ? drawing_of(window) : std::nullopt;
    if (!d || !widget->isVisible()) return {};
    const auto at = [&](QPoint p) {
        const QPointF in_window = QPointF(widget->mapTo(window, p)) * d->ratio;
        return d->origin + QPoint(int(std::lround(in_window.x())), int(std::lround(in_window.y())));
    };
    return {at(local.topLeft()),
            at(local.topLeft() + QPoint(local.width(), local.height())) - QPoint(1, 1)};
}

// The point of `widget`, in its own pixels, that is drawn at `screen_point`.
QPoint local_point(const QWidget* widget, const QPoint& screen_point) {
    const QWidget* window = widget->window();
    const std::optional<drawing> d = drawing_of(window);
    if (!d) return widget->mapFromGlobal(screen_point);
    const QPointF in_window = QPointF(screen_point - d->origin) / d->ratio;
    return widget->mapFrom(window, in_window.toPoint());
}

// A caption pads itself with blanks to look right; they are not said.
QString without_padding(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

// A label that shows neither a text nor a picture (a message box without an icon keeps an
// empty one) describes nothing.
bool shows_nothing(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label && label->text().isEmpty() && label->pixmap().isNull();
}

QString group_of(const QWidget* control) {
    return control->property(group_property).toString();
}

// The controls of `window` that show something and are no windows of their own.
std::vector<QWidget*> controls_of(const QWidget* window) {
    std::vector<QWidget*> all;
    for (QObject* object : window->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !shows_nothing(child)) all.push_back(child);
    }
    return all;
}

// Every widget the program shows, at its place as drawn. Its children are the controls in it
// that show something, those placed in a group by that group (at the place of its first).
class described : public QAccessibleWidget {
  public:
    described(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    ~described() override {
        for (const auto& [name, id] : groups_) QAccessible::deleteAccessibleInterface(id);
    }
    described(const described&) = delete;
    described& operator=(const described&) = delete;

    QRect rect() const override { return drawn(widget(), widget()->rect()); }

    QAccessibleInterface* parent() const override {
        const QString group = group_of(widget());
        auto* owner = dynamic_cast<described*>(
            QAccessible::queryAccessibleInterface(widget()->parentWidget()));
        return owner && !group.isEmpty() ? owner->group(group) : QAccessibleWidget::parent();
    }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> all = children();
        return index < 0 || index >= static_cast<int>(all.size())
                   ? nullptr
                   : all[static_cast<std::size_t>(index)];
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> all = children();
        const auto found = std::ranges::find(all, child);
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }

    // The group of this widget's controls named `name`, made when first asked for.
    QAccessibleInterface* group(const QString& name) const;

  private:
    std::vector<QAccessibleInterface*> children() const {
        std::vector<QAccessibleInterface*> all;
        for (QWidget* child : controls_of(widget())) {
            const QString group = group_of(child);
            QAccessibleInterface* one =
                group.isEmpty() ? QAccessible::queryAccessibleInterface(child) : this->group(group);
            if (one && std::ranges::find(all, one) == all.end()) all.push_back(one);
        }
        return all;
    }

    mutable std::map<QString, QAccessible::Id> groups_;
};

// A group of a window's controls, which is no widget: it stands where they stand together, and
// lives as long as its window's description.
class control_group final : public QAccessibleInterface {
  public:
    control_group(QWidget* owner, QString name) : owner_(owner), name_(std::move(name)) {}

    bool isValid() const override { return owner_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* member : members())
            if (drawn(member, member->rect()).contains(x, y))
                return QAccessible::queryAccessibleInterface(member);
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner_.data());
    }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> all = members();
        return index < 0 || index >= static_cast<int>(all.size())
                   ? nullptr
                   : QAccessible::queryAccessibleInterface(all[static_cast<std::size_t>(index)]);
    }
    int childCount() const override { return static_cast<int>(members().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QWidget*> all = members();
        const auto found = std::ranges::find(all, child ? child->object() : nullptr);
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? name_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        QRect all;
        for (QWidget* member : members()) all |= drawn(member, member->rect());
        return all;
    }

    QAccessible::Role role() const override { return QAccessible::Grouping; }

    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !owner_;
        s.invisible = rect().isEmpty();
        return s;
    }

  private:
    std::vector<QWidget*> members() const {
        std::vector<QWidget*> all;
        if (owner_)
            for (QWidget* control : controls_of(owner_))
                if (group_of(control) == name_) all.push_back(control);
        return all;
    }

    QPointer<QWidget> owner_;
    QString name_;
};

QAccessibleInterface* described::group(const QString& name) const {
    auto made = groups_.find(name);
    if (made == groups_.end())
        made = groups_
                   .emplace(name, QAccessible::registerAccessibleInterface(
                                      new control_group(widget(), name)))
                   .first;
    return QAccessible::accessibleInterface(made->second);
}

// A push button (a key, a picture button) or a radio button. A key the program holds down
// (Caps Lock on, Shift armed) is checked and pressed; a latched modifier pressed, a locked one
// checked.
class button final : public described {
  public:
    explicit button(QAbstractButton* b)
        : described(b, qobject_cast<QRadioButton*>(b) ? QAccessible::RadioButton
                                                      : QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return without_padding(without_mnemonics(the()->text()));
        return described::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = described::state();
        const auto hold = static_cast<holding>(the()->property(held_property).toInt());
        const bool checked = hold == holding::held || hold == holding::locked;
        const bool pressed = hold == holding::held || hold == holding::latched;
        s.checkable = checked || the()->isCheckable();
        s.checked = checked || the()->isChecked();
        s.pressed = pressed || the()->isDown();
        s.selected = highlighted(widget());
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + described::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction())
            the()->click();
        else
            described::doAction(name);
    }

  private:
    QAbstractButton* the() const { return static_cast<QAbstractButton*>(widget()); }
};

// A static text, or a message box's picture, which is named by what it means.
class label final : public described {
  public:
    explicit label(QLabel* l) : described(l, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return the()->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return described::text(t);
        if (role() == QAccessible::Graphic) {
            const auto* box = qobject_cast<const QMessageBox*>(widget()->parentWidget());
            return box ? box->property(meaning_property).toString() : QString();
        }
        return without_padding(the()->text());
    }

  private:
    QLabel* the() const { return static_cast<QLabel*>(widget()); }
};

// A text read by assistive technology, character by character where it wants; `surface` is
// the widget the text is drawn on.
class text_control : public described, public QAccessibleTextInterface {
  public:
    text_control(QWidget* widget, QWidget* surface)
        : described(widget, QAccessible::EditableText), surface_(surface) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return described::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override { return described::text(t); }
    QString text(int start, int end) const override { return all().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(all().size()); }

    QRect characterRect(int offset) const override {
        return surface_ ? drawn(surface_, character_at(offset)) : QRect();
    }

    // The character under `point`: Qt gives the caret position nearest to it, which is the
    // one after that character where the point lies in its right half.
    int offsetAtPoint(const QPoint& point) const override {
        if (!surface_) return -1;
        const QPoint local = local_point(surface_, point);
        const int nearest = offset_at(local);
        return nearest > 0 && character_at(nearest).left() > local.x() ? nearest - 1 : nearest;
    }

    void scrollToSubstring(int, int) override {}

    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  protected:
    virtual QString all() const = 0;
    // In the surface's pixels.
    virtual QRect character_at(int offset) const = 0;
    // The caret position nearest to `point`.
    virtual int offset_at(QPoint point) const = 0;

    int character_width(int offset) const {
        return std::max(1, surface_->fontMetrics().horizontalAdvance(all().mid(offset, 1)));
    }

  private:
    QPointer<QWidget> surface_;
};

// The bordered text area: a text only the program changes, and no children of its own to
// speak of (its viewport and scroll bars).
class text_area final : public text_control {
  public:
    explicit text_area(text_view* view) : text_control(view, view->viewport()) {}

    QAccessible::State state() const override {
        QAccessible::State s = text_control::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return the()->textCursor().position(); }
    void setCursorPosition(int) override {}

  protected:
    QString all() const override { return the()->toPlainText(); }

    QRect character_at(int offset) const override {
        QTextCursor cursor(the()->document());
        cursor.setPosition(std::clamp(offset, 0, characterCount()));
        const QRect caret = the()->cursorRect(cursor);
        return {caret.topLeft(), QSize(character_width(offset), caret.height())};
    }

    int offset_at(QPoint point) const override {
        return the()->cursorForPosition(point).position();
    }

  private:
    text_view* the() const { return static_cast<text_view*>(widget()); }
};

// An edit field, which assistive technology may also type into.
class edit_field final : public text_control, public QAccessibleEditableTextInterface {
  public:
    explicit edit_field(QLineEdit* edit) : text_control(edit, edit) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return text_control::interface_cast(t);
    }

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        the()->setText(all().replace(start, end - start, text));
    }

    QAccessible::State state() const override {
        QAccessible::State s = text_control::state();
        s.editable = true;
        s.selectableText = true;
        return s;
    }

    void selection(int, int* start, int* end) const override {
        *start = the()->hasSelectedText() ? the()->selectionStart() : 0;
        *end = the()->hasSelectedText() ? the()->selectionEnd() : 0;
    }
    int selectionCount() const override { return the()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { the()->deselect(); }
    void setSelection(int, int start, int end) override { the()->setSelection(start, end - start); }
    int cursorPosition() const override { return the()->cursorPosition(); }
    void setCursorPosition(int position) override { the()->setCursorPosition(position); }

  protected:
    QString all() const override { return the()->text(); }

    // Measured from the caret, which Qt places wherever the field has scrolled its text; the
    // rectangle Qt gives for it is centred on it.
    QRect character_at(int offset) const override {
        const QRect caret = the()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics = the()->fontMetrics();
        const QString text = all();
        const int x = caret.left() + caret.width() / 2 -
                      metrics.horizontalAdvance(text.left(cursorPosition())) +
                      metrics.horizontalAdvance(text.left(offset));
        return {x, caret.y(), character_width(offset), caret.height()};
    }

    int offset_at(QPoint point) const override { return the()->cursorPositionAt(point); }

  private:
    QLineEdit* the() const { return static_cast<QLineEdit*>(widget()); }
};

// One entry of a list box. It lives as long as its list's description and reads its entry
// anew each time, so it stays right when the program fills the list again.
class list_entry final : public QAccessibleInterface {
  public:
    list_entry(QListWidget* list, int row) : list_(list), row_(row) {}

    bool isValid() const override { return item() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        const QListWidgetItem* entry = item();
        return entry && t == QAccessible::Name ? entry->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const QListWidgetItem* entry = item();
        return entry ? drawn(list_->viewport(), list_->visualItemRect(entry)) : QRect();
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State s;
        const QListWidgetItem* entry = item();
        if (!entry) {
            s.invalid = true;
            return s;
        }
        s.selectable = s.focusable = true;
        s.selected = entry->isSelected() || highlighted(list_, row_);
        s.focused = list_->hasFocus() && list_->currentRow() == row_;
        s.invisible = !list_->isVisible();
        return s;
    }

  private:
    QListWidgetItem* item() const { return list_ ? list_->item(row_) : nullptr; }

    QPointer<QListWidget> list_;
    int row_;
};

// A list box: its entries are its children (not its viewport and scroll bars).
class list_box final : public described {
  public:
    explicit list_box(QListWidget* list) : described(list, QAccessible::List) {}
    ~list_box() override {
        for (QAccessible::Id id : entries_) QAccessible::deleteAccessibleInterface(id);
    }
    list_box(const list_box&) = delete;
    list_box& operator=(const list_box&) = delete;

    int childCount() const override { return the()->count(); }

    QAccessible::State state() const override {
        QAccessible::State s = described::state();
        s.selected = highlighted(widget());
        return s;
    }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        while (static_cast<int>(entries_.size()) <= index)
            entries_.push_back(QAccessible::registerAccessibleInterface(
                new list_entry(the(), static_cast<int>(entries_.size()))));
        return QAccessible::accessibleInterface(entries_[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (QAccessible::accessibleInterface(entries_[i]) == child)
                return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
        return -1;
    }

    QAccessibleInterface* focusChild() const override {
        return the()->hasFocus() ? child(the()->currentRow()) : nullptr;
    }

  private:
    QListWidget* the() const { return static_cast<QListWidget*>(widget()); }

    mutable std::vector<QAccessible::Id> entries_; // made when first asked for
};

QAccessibleInterface* describe(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // A dialog window is a dialog where the window manager is told it is one, else a frame.
    if (auto* window = dynamic_cast<dialog_window*>(widget))
        return new described(window, window->windowType() == Qt::Dialog ? QAccessible::Dialog
                                                                        : QAccessible::Window);
    if (qobject_cast<QMessageBox*>(widget)) return new described(widget, QAccessible::AlertMessage);
    if (qobject_cast<QDialogButtonBox*>(widget))
        return new described(widget, QAccessible::Grouping);
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) return new button(b);
    if (auto* l = qobject_cast<QLabel*>(widget)) return new label(l);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return new edit_field(edit);
    if (auto* view = dynamic_cast<text_view*>(widget)) return new text_area(view);
    if (auto* list = qobject_cast<QListWidget*>(widget)) return new list_box(list);
    // A plain container: the access methods' band, a control of a class the screen does not
    // know. Qt's own widgets inside the ones above (scroll bars) keep Qt's descriptions.
    if (widget->metaObject() == &QWidget::staticMetaObject)
        return new described(widget, QAccessible::Grouping);
    return nullptr;
}

} // namespace

void install_accessibility() {
    QAccessible::installFactory(describe);
}

void set_group(QWidget* control, const QString& group) {
    if (group_of(control) == group) return;
    control->setProperty(group_property, group.isEmpty() ? QVariant() : QVariant(group));
}

void set_picture_meaning(QMessageBox& box, const QString& meaning) {
    box.setProperty(meaning_property, meaning);
}

void set_highlighted(QWidget* control, int entry, bool on) {
    if (highlighted(control, entry) == on) return;
    if (on)
        control->setProperty(highlighted_property, entry);
    else
        control->setProperty(highlighted_property, QVariant());
    // While no assistive technology listens, nothing is described or told.
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(control);
    if (entry >= 0 && described) described = described->child(entry);
    if (!described) return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(described, changed);
    QAccessible::updateAccessibility(&event);
    // Qt's AT-SPI bridge passes a change of state on for a few states only, not this one; a
    // change of selection it does pass on, as the change of the selected state of what it names.
    QAccessibleEvent selection(described,
                               on ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&selection);
}

void set_held(QAbstractButton* button, holding hold) {
    if (button->property(held_property).toInt() == static_cast<int>(hold)) return;
    button->setProperty(held_property, static_cast<int>(hold));
    QAccessible::State changed;
    changed.checked = changed.pressed = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace win::qt
