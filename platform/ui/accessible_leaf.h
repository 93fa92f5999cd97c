// The accessible interface of a part of a widget that is no widget of its
// own (a text the window procedure painted, a link of the help text): Qt
// knows no object for it, it has no children, and it lives as long as its
// widget. Private to platform/ui.
#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>

class LeafAccessible : public QAccessibleInterface {
public:
    explicit LeafAccessible(QWidget* owner) : owner_(owner) {}

    bool isValid() const override { return owner_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        const QWidget* owner = owner_.data();
        return owner != nullptr ? owner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QWidget* owner() const { return owner_.data(); }
    // The states every such part shares: hidden with its widget.
    QAccessible::State ownerState() const
    {
        QAccessible::State state;
        const QWidget* owner = owner_.data();
        state.invisible = owner == nullptr || !owner->isVisible();
        return state;
    }

private:
    QPointer<QWidget> owner_;
};
