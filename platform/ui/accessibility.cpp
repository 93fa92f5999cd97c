// What assistive technology finds of the windows, beyond what Qt's own
// interfaces for its widgets tell: a top-level window is a frame named by
// its title, and its client area holds the texts the window procedure
// paints, one readable text each, which Qt cannot know of in a widget that
// paints itself.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QWidget>
#include <vector>

#include "platform/ui/accessible_help.h"
#include "platform/ui/accessible_leaf.h"
#include "platform/ui/records.h"

namespace {

// One painted text: a static text whose name and text are the text.
class PaintedTextAccessible : public LeafAccessible, public QAccessibleTextInterface {
public:
    PaintedTextAccessible(QWidget* client, const PaintedText& painted) : LeafAccessible(client), painted_(painted) {}

    QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? painted_.text : QString(); }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state = ownerState();
        state.readOnly = true;
        return state;
    }
    QRect rect() const override
    {
        const QWidget* client = owner();
        if (client == nullptr) return {};
        return QRect(client->mapToGlobal(painted_.rect.topLeft()), painted_.rect.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

    // The text cannot be selected, and has no caret.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return painted_.text.mid(startOffset, endOffset < 0 ? -1 : endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(painted_.text.size()); }
    QRect characterRect(int offset) const override
    {
        const QWidget* client = owner();
        if (client == nullptr || offset < 0 || offset >= characterCount()) return {};
        const QFontMetrics metrics(client->font());
        const int left = metrics.horizontalAdvance(painted_.text.left(offset));
        const QRect local(painted_.rect.left() + left, painted_.rect.top(),
                          metrics.horizontalAdvance(painted_.text.at(offset)), painted_.rect.height());
        return QRect(client->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        for (int offset = 0; offset < characterCount(); ++offset)
            if (characterRect(offset).contains(point)) return offset;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    PaintedText painted_;
};

// A client area: its child controls as Qt knows them, then its painted
// texts. The texts' interfaces belong to Qt's cache, which gives them the
// ids assistive technology knows them by; they are made again when the
// window paints other texts.
class ClientAccessible : public QAccessibleWidget {
public:
    ClientAccessible(QWidget* client, Window* window) : QAccessibleWidget(client, QAccessible::Client), window_(window) {}

    int childCount() const override
    {
        update();
        return QAccessibleWidget::childCount() + static_cast<int>(texts_.size());
    }
    QAccessibleInterface* child(int index) const override
    {
        update();
        const int controls = QAccessibleWidget::childCount();
        if (index < controls) return QAccessibleWidget::child(index);
        const auto text = static_cast<std::size_t>(index - controls);
        return text < texts_.size() ? QAccessible::accessibleInterface(texts_[text]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        update();
        for (std::size_t i = 0; i < texts_.size(); ++i)
            if (QAccessible::accessibleInterface(texts_[i]) == child)
                return QAccessibleWidget::childCount() + static_cast<int>(i);
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    void update() const
    {
        if (!isLive(window_) || window_->paintedTexts == shown_) return;
        for (QAccessible::Id id : texts_) QAccessible::deleteAccessibleInterface(id);
        texts_.clear();
        shown_ = window_->paintedTexts;
        for (const PaintedText& painted : shown_)
            texts_.push_back(QAccessible::registerAccessibleInterface(new PaintedTextAccessible(widget(), painted)));
    }

    Window* window_;
    mutable std::vector<PaintedText> shown_;
    mutable std::vector<QAccessible::Id> texts_;
};

// Called for each class of an object, the most derived first; Qt's own
// interfaces serve every object this does not answer for.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || className != QLatin1String(object->metaObject()->className())) return nullptr;
    Window* window = windowOf(widget);
    if (window != nullptr && window->kind == WindowKind::TopLevel && !window->destroyed) {
        if (widget == window->frame) return new QAccessibleWidget(widget, QAccessible::Window);
        if (widget == window->client) return new ClientAccessible(widget, window);
    }
    if (widget == helpViewerWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
    return accessibleHelpText(widget);
}

}  // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

void paintedTextsChanged(Window* window)
{
    QWidget* client = clientOf(window);
    if (client == nullptr || !QAccessible::isActive()) return;
    QAccessibleEvent event(client, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}
