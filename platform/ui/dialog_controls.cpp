// Messages to the controls of a dialog: buttons answer BM_GETCHECK and
// BM_SETCHECK.
#include <QAbstractButton>
#include <QButtonGroup>

#include "platform/ui/records.h"

namespace {

// An exclusive group never lets its checked button be unchecked, so the
// group steps aside for an explicit uncheck.
void setChecked(QAbstractButton* button, bool checked)
{
    QButtonGroup* group = button->group();
    const bool exclusive = group != nullptr && group->exclusive();
    if (exclusive && !checked) group->setExclusive(false);
    button->setChecked(checked);
    if (exclusive && !checked) group->setExclusive(true);
}

}  // namespace

bool buttonMessage(Window* control, UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT* result)
{
    auto* button = qobject_cast<QAbstractButton*>(control->frame.data());
    if (button == nullptr) return false;
    switch (message) {
    case BM_GETCHECK:
        *result = button->isCheckable() && button->isChecked() ? static_cast<LRESULT>(BST_CHECKED)
                                                              : static_cast<LRESULT>(BST_UNCHECKED);
        return true;
    case BM_SETCHECK:
        if (button->isCheckable()) setChecked(button, wParam == BST_CHECKED);
        *result = 0;
        return true;
    default: return false;
    }
}
