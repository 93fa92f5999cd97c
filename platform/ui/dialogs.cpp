// Modal dialogs built from the dialog templates of the resources.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/dialog_keys.h"
#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"
#include "platform/ui/thread_calls.h"

namespace {

class DialogWidget : public QDialog {
public:
    DialogWidget(Window* window, QWidget* owner) : QDialog(owner), window_(window) {}

protected:
    // Escape: the dialog procedure decides, as for the Cancel button.
    void reject() override
    {
        if (window_->ending) {
            QDialog::reject();
            return;
        }
        deliverCommand(window_, IDCANCEL, BN_CLICKED, GetDlgItem(window_, IDCANCEL));
    }

    // The close box: WM_CLOSE, which the dialog manager turns into IDCANCEL.
    void closeEvent(QCloseEvent* event) override
    {
        if (window_->ending) {
            event->accept();
            return;
        }
        event->ignore();
        deliverMessage(window_, WM_CLOSE, 0, 0);
    }

    // A modal frame has no maximise box: a request to fill the screen, from
    // the window manager or from the frame Qt draws itself under Wayland,
    // is turned back. Minimising stays the window manager's, which
    // minimises a dialog together with its owner.
    void changeEvent(QEvent* event) override
    {
        QDialog::changeEvent(event);
        constexpr Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (event->type() == QEvent::WindowStateChange && (windowState() & filling) != 0)
            QTimer::singleShot(0, this, [this, filling] { setWindowState(windowState() & ~filling); });
    }

    // Tab and the arrow keys are the dialog manager's before any control
    // sees them (each control sends its keys here first).
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && !window_->ending) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (dialogKey(window_, key->key(), key->modifiers())) return true;
        }
        return QDialog::eventFilter(watched, event);
    }

    // Qt's own focus moves (a Tab with no control focused, the focused
    // control hidden or disabled) follow the tab stops too.
    bool focusNextPrevChild(bool next) override
    {
        Window* target = nextTabStop(window_, focusedControl(window_), next);
        if (target == nullptr) return false;
        target->frame->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    Window* window_;
};

// Dialog units: a quarter of the font's average character width across, an
// eighth of its height down, rounded as Windows rounds them.
struct DialogUnits {
    int charWidth;
    int charHeight;
    int x(int units) const { return (units * charWidth + 2) / 4; }
    int y(int units) const { return (units * charHeight + 4) / 8; }
};

constexpr int templateLineHeight = 8;  // dialog units: one line of the dialog font
constexpr int standardIconSize = 32;   // pixels, the system's SM_CXICON

bool hasStyle(const QJsonObject& entry, const char* style)
{
    return entry.value("style").toArray().contains(QString::fromLatin1(style));
}

// The template names 8-point "MS Sans Serif", which a Linux desktop lacks; the
// desktop's own interface font stands in for it, at its own size as long as
// that stays near the template's, so the dialogs keep their proportions.
QFont dialogFont(const QJsonObject& dialog)
{
    QFont font = QApplication::font();
    const int size = dialog.value("font").toObject().value("pointSize").toInt(8);
    const int desktop = font.pointSize() > 0 ? font.pointSize() : size + 1;
    font.setPointSize(std::clamp(desktop, size, size + 2));
    return font;
}

// The stand-in font and Qt's larger radio indicator need more room than the
// template gives a caption: a radio button or text grows to the right until
// its caption fits, never closer than a few pixels to the dialog's edge.
// Position and height stay as templated.
void fitCaption(QWidget* widget, int dialogWidth)
{
    if (qobject_cast<QRadioButton*>(widget) == nullptr && qobject_cast<QLabel*>(widget) == nullptr) return;
    const int needed = widget->sizeHint().width();
    if (needed <= widget->width()) return;
    constexpr int edgeMargin = 6;
    const int room = std::max(widget->width(), dialogWidth - widget->x() - edgeMargin);
    widget->resize(std::min(needed, room), widget->height());
}

QWidget* createControl(const QJsonObject& entry, QWidget* dialog)
{
    const QString kind = entry.value("class").toString();
    const QString text = entry.value("text").toString();
    if (kind == "DEFPUSHBUTTON" || kind == "PUSHBUTTON") {
        auto* button = new QPushButton(text, dialog);
        button->setDefault(kind == "DEFPUSHBUTTON");
        return button;
    }
    if (kind == "AUTORADIOBUTTON") {
        auto* button = new QRadioButton(text, dialog);
        button->setAutoExclusive(false);  // the template's control groups decide, below
        return button;
    }
    if (kind == "GROUPBOX") {
        auto* box = new QGroupBox(text, dialog);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    if (kind == "LTEXT") {
        auto* label = new QLabel(text, dialog);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    if (kind == "ICON") {
        // As the system's icon control, it takes the size of the standard
        // icon, whatever size the template gives.
        auto* label = new QLabel(dialog);
        label->setPixmap(resourceIcon(text.toInt()).pixmap(standardIconSize, standardIconSize));
        return label;
    }
    return nullptr;
}

// Automatic radio buttons exclude each other within a control group, which
// begins at a control marked WS_GROUP (or at the first control) and runs to
// the next control so marked.
void groupRadioButtons(Window* dialog, const std::vector<std::pair<QWidget*, bool>>& controls)
{
    QButtonGroup* group = nullptr;
    for (const auto& [widget, startsGroup] : controls) {
        if (startsGroup) group = nullptr;
        auto* radio = qobject_cast<QRadioButton*>(widget);
        if (radio == nullptr) continue;
        if (group == nullptr) {
            group = new QButtonGroup(dialog->frame);
            group->setExclusive(true);
            dialog->radioGroups.push_back(group);
        }
        group->addButton(radio);
        // Within a button group the group alone decides which buttons
        // exclude each other; the flag tells assistive technology that
        // this is a radio button, not a check box.
        radio->setAutoExclusive(true);
    }
}

void buildControls(Window* dialog, const QJsonObject& dialogTemplate, const DialogUnits& units)
{
    std::vector<std::pair<QWidget*, bool>> controls;
    for (const QJsonValue& value : dialogTemplate.value("controls").toArray()) {
        const QJsonObject entry = value.toObject();
        QWidget* widget = createControl(entry, dialog->frame);
        if (widget == nullptr) continue;
        const int id = entry.value("id").toInt(-1);
        Window* control = newWindow(WindowKind::Control);
        control->parent = dialog;
        control->id = id;
        attachWidget(control, widget, widget);
        widget->setGeometry(units.x(entry.value("x").toInt()), units.y(entry.value("y").toInt()),
                            units.x(entry.value("width").toInt()), units.y(entry.value("height").toInt()));
        if (entry.value("class").toString() == "ICON") widget->resize(standardIconSize, standardIconSize);
        // What a screen reader announces for a control without a caption.
        if (entry.contains("name")) widget->setAccessibleName(entry.value("name").toString());
        // A text of more than one line wraps within its width.
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setWordWrap(entry.value("height").toInt() >= 2 * templateLineHeight);
        fitCaption(widget, dialog->frame->width());
        // Radio buttons keep their focus too, though the templates give them
        // no tab stop: the keyboard reaches each group of them as one.
        control->tabStop = hasStyle(entry, "WS_TABSTOP");
        control->groupStart = hasStyle(entry, "WS_GROUP");
        if (control->tabStop) widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(dialog->frame);
        dialog->controls.push_back(control);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QObject::connect(button, &QAbstractButton::clicked, button, [dialog, control, id] {
                if (isLive(dialog) && !dialog->ending) deliverCommand(dialog, id, BN_CLICKED, control);
            });
        controls.emplace_back(widget, control->groupStart);
    }
    groupRadioButtons(dialog, controls);
}

}  // namespace

void fitControlCaption(Window* control)
{
    QWidget* widget = frameOf(control);
    QWidget* dialog = control->parent != nullptr ? frameOf(control->parent) : nullptr;
    if (widget == nullptr || dialog == nullptr || control->parent->kind != WindowKind::Dialog) return;
    auto* label = qobject_cast<QLabel*>(widget);
    if (label != nullptr && label->wordWrap()) return;
    fitCaption(widget, dialog->width());
}

namespace {

Window* buildDialog(const QJsonObject& dialogTemplate, Window* owner)
{
    Window* dialog = newWindow(WindowKind::Dialog);
    dialog->parent = owner;
    QWidget* ownerWidget = isLive(owner) ? owner->frame.data() : nullptr;
    auto* widget = new DialogWidget(dialog, ownerWidget);
    attachWidget(dialog, widget, widget);
    // A modal frame: a caption with its system menu and close box, and no
    // minimise or maximise box, asked for explicitly (CustomizeWindowHint)
    // rather than left to the platform's defaults for a dialog.
    widget->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    widget->setWindowTitle(dialogTemplate.value("caption").toString());
    // The dialog blocks its owner only, as Windows does: the help
    // viewer stays usable while it is open.
    widget->setWindowModality(ownerWidget != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    widget->setFont(dialogFont(dialogTemplate));
    const QFontMetrics metrics(widget->font());
    const DialogUnits units{metrics.averageCharWidth(), metrics.height()};
    widget->setFixedSize(units.x(dialogTemplate.value("width").toInt()), units.y(dialogTemplate.value("height").toInt()));
    widget->ensurePolished();  // the style's metrics, for fitCaption
    buildControls(dialog, dialogTemplate, units);
    // Placed relative to the owner's client area, as the template says.
    const QPoint origin(units.x(dialogTemplate.value("x").toInt()), units.y(dialogTemplate.value("y").toInt()));
    if (isLive(owner) && owner->client != nullptr)
        widget->move(owner->client->mapToGlobal(origin));
    else
        widget->move(origin);
    return dialog;
}

void destroyDialog(Window* dialog)
{
    destroyWindowRecords(dialog);  // WM_DESTROY to the dialog procedure first
    delete dialog->frame.data();
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM initParam)
{
    if (!onUiThread() || procedure == nullptr || !startQtApplication()) return -1;
    Module* module = instance != nullptr ? instance : programModule();
    if (!IS_INTRESOURCE(templateName)) return -1;  // the program names its dialogs by number
    const int number = static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName));
    const QJsonObject dialogTemplate = resourceEntry(module->dataDirectory, "dialogs", number);
    if (dialogTemplate.isEmpty()) return -1;
    Window* dialog = buildDialog(dialogTemplate, owner);
    dialog->dialogProcedure = procedure;
    Window* focus = nextTabStop(dialog, nullptr, true);
    const LRESULT setFocus = deliverMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);
    if (setFocus != 0 && focus != nullptr) focus->frame->setFocus(Qt::OtherFocusReason);
    if (!dialog->ending) static_cast<QDialog*>(dialog->frame.data())->exec();
    const INT_PTR result = dialog->result;
    destroyDialog(dialog);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    if (!onUiThread() || !isLive(dialog) || dialog->kind != WindowKind::Dialog) return FALSE;
    auto* widget = static_cast<QDialog*>(dialog->frame.data());
    if (widget == nullptr) return FALSE;
    dialog->ending = true;
    dialog->result = result;
    widget->done(static_cast<int>(result));
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int controlId)
{
    QWidget* frame = isLive(dialog) ? dialog->frame.data() : nullptr;
    if (frame == nullptr) return nullptr;
    for (QObject* child : frame->children()) {
        Window* control = windowOf(qobject_cast<QWidget*>(child));
        if (control != nullptr && control->parent == dialog && control->id == controlId && isLive(control)) return control;
    }
    return nullptr;
}
