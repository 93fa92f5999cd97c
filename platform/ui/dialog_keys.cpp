// The keyboard of a dialog, as Windows' dialog manager has it:
// Tab goes to the next tab stop in the template's order, the arrow keys to
// the next control of the focused one's control group, and an automatic
// radio button reached by an arrow is checked, as a click would check it.
#include "platform/ui/dialog_keys.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace {

// A control takes the focus only where a user can see and reach it: shown,
// enabled, able to hold the focus at all, and inside the dialog (a template
// may park a control beyond its edge, out of sight). Qt's own tab focus is
// no guide: it takes it from the unchecked buttons of a radio group.
bool canTakeFocus(const Window* control)
{
    QWidget* widget = frameOf(control);
    QWidget* dialog = control != nullptr ? frameOf(control->parent) : nullptr;
    if (widget == nullptr || dialog == nullptr) return false;
    return widget->isEnabled() && widget->isVisibleTo(dialog) && widget->focusPolicy() != Qt::NoFocus &&
           dialog->rect().intersects(widget->geometry());
}

QButtonGroup* radioGroupOf(const Window* control)
{
    auto* radio = qobject_cast<QRadioButton*>(frameOf(control));
    return radio != nullptr ? radio->group() : nullptr;
}

// The button of a radio group that a Tab into the group lands on: the
// checked one, else the first that can take the focus.
Window* groupLanding(const Window* dialog, const QButtonGroup* group)
{
    Window* checked = windowOf(group->checkedButton());
    if (canTakeFocus(checked)) return checked;
    for (Window* control : dialog->controls)
        if (radioGroupOf(control) == group && canTakeFocus(control)) return control;
    return nullptr;
}

// The templates give radio buttons no tab stop, which would leave them out
// of the keyboard's reach: each group of them is one tab stop instead, as
// if its first button were marked.
bool isTabStop(const Window* dialog, Window* control)
{
    if (QButtonGroup* group = radioGroupOf(control)) return groupLanding(dialog, group) == control;
    return control->tabStop && canTakeFocus(control);
}

std::size_t indexOf(const std::vector<Window*>& controls, const Window* control)
{
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == control) return i;
    return controls.size();
}

// Steps round the controls [begin, end) from the one at `from` (or, from
// outside the range, from its first or last), in the direction given and
// back to `from` itself; the first control `accept` takes.
Window* stepRound(const std::vector<Window*>& controls, std::size_t begin, std::size_t end, std::size_t from,
                  bool next, const std::function<bool(Window*)>& accept)
{
    const std::size_t count = end - begin;
    if (count == 0) return nullptr;
    const std::size_t start = from >= begin && from < end ? from - begin : (next ? count - 1 : 0);
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t i = next ? (start + step) % count : (start + count - step) % count;
        if (accept(controls[begin + i])) return controls[begin + i];
    }
    return nullptr;
}

// The control group around the control at `index`: from the control that
// starts it (marked WS_GROUP, or the first of all) to the next that does.
std::pair<std::size_t, std::size_t> controlGroupAround(const std::vector<Window*>& controls, std::size_t index)
{
    std::size_t begin = index;
    while (begin > 0 && !controls[begin]->groupStart) --begin;
    std::size_t end = index + 1;
    while (end < controls.size() && !controls[end]->groupStart) ++end;
    return {begin, end};
}

void focusOn(Window* control, bool next)
{
    frameOf(control)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool tabKey(Window* dialog, bool next)
{
    Window* target = nextTabStop(dialog, focusedControl(dialog), next);
    if (target != nullptr) focusOn(target, next);
    return true;
}

bool arrowKey(Window* dialog, bool next)
{
    Window* from = focusedControl(dialog);
    const std::size_t index = indexOf(dialog->controls, from);
    if (index == dialog->controls.size()) return false;
    const auto [begin, end] = controlGroupAround(dialog->controls, index);
    Window* target = stepRound(dialog->controls, begin, end, index, next, canTakeFocus);
    if (target == nullptr || target == from) return true;
    focusOn(target, next);
    auto* radio = qobject_cast<QRadioButton*>(frameOf(target));
    if (radio != nullptr && !radio->isChecked()) radio->click();  // BN_CLICKED to the dialog procedure too
    return true;
}

}  // namespace

Window* nextTabStop(Window* dialog, Window* from, bool next)
{
    const std::vector<Window*>& controls = dialog->controls;
    QButtonGroup* fromGroup = radioGroupOf(from);
    // A Tab leaves a radio group: the group's other buttons are no stops.
    return stepRound(controls, 0, controls.size(), indexOf(controls, from), next, [dialog, fromGroup](Window* control) {
        return (fromGroup == nullptr || radioGroupOf(control) != fromGroup) && isTabStop(dialog, control);
    });
}

Window* focusedControl(Window* dialog)
{
    QWidget* frame = frameOf(dialog);
    Window* control = frame != nullptr ? windowOf(frame->focusWidget()) : nullptr;
    return control != nullptr && control->parent == dialog ? control : nullptr;
}

bool dialogKey(Window* dialog, int key, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) return false;
    switch (key) {
    case Qt::Key_Tab: return tabKey(dialog, (modifiers & Qt::ShiftModifier) == 0);
    case Qt::Key_Backtab: return tabKey(dialog, false);
    case Qt::Key_Right:
    case Qt::Key_Down: return arrowKey(dialog, true);
    case Qt::Key_Left:
    case Qt::Key_Up: return arrowKey(dialog, false);
    default: return false;
    }
}
