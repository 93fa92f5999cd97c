// The help viewer's text for assistive technology: the browser is a
// document, readable through the text interface with its caret, and each
// link of the page is a child that follows the link when pressed, as a
// click does. Qt's AT-SPI bridge knows no hypertext interface, so a link is
// an object of its own.
#include "platform/ui/accessible_help.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "platform/ui/accessible_leaf.h"
#include "platform/ui/records.h"

namespace {

struct HelpLink {
    int start;
    int end;
    QString href;
    QString text;
    bool operator==(const HelpLink&) const = default;
};

// The links of the document in reading order; a link whose text changes
// format midway (a word in bold) is one link.
std::vector<HelpLink> linksOf(const QTextDocument* document)
{
    std::vector<HelpLink> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QTextCharFormat format = part.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
            const int start = part.position();
            const int end = start + part.length();
            if (!links.empty() && links.back().href == format.anchorHref() && links.back().end == start) {
                links.back().end = end;
                links.back().text += part.text();
                continue;
            }
            links.push_back(HelpLink{start, end, format.anchorHref(), part.text()});
        }
    }
    return links;
}

// Where the anchor of this name is; -1 when the document has none.
int anchorPosition(const QTextDocument* document, const QString& name)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().anchorNames().contains(name)) return fragment.fragment().position();
    return -1;
}

// As a click on the link: the browser opens it (a page of the help, or its
// anchor), an external address goes to the desktop's browser. The caret
// moves to where the link leads, so that reading goes on there.
void followLink(QTextBrowser* browser, const QString& href)
{
    const QUrl url = browser->source().resolved(QUrl(href));
    const QString scheme = url.scheme();
    if (!scheme.isEmpty() && scheme != QLatin1String("file") && scheme != QLatin1String("qrc")) {
        if (browser->openExternalLinks()) QDesktopServices::openUrl(url);
        return;
    }
    browser->setSource(url);
    const int position = url.hasFragment() ? anchorPosition(browser->document(), url.fragment()) : 0;
    if (position < 0) return;
    QTextCursor cursor(browser->document());
    cursor.setPosition(position);
    browser->setTextCursor(cursor);
}

// The rectangle, on the screen, of the text between two positions that lie
// on one line; of the first position's line otherwise.
QRect screenRect(QTextBrowser* browser, int start, int end)
{
    QTextCursor cursor(browser->document());
    cursor.setPosition(start);
    const QRect first = browser->cursorRect(cursor);
    cursor.setPosition(end);
    const QRect last = browser->cursorRect(cursor);
    QRect local = first;
    if (last.top() == first.top() && last.left() > first.left()) local.setRight(last.left());
    return QRect(browser->viewport()->mapToGlobal(local.topLeft()), local.size());
}

class HelpLinkAccessible : public LeafAccessible, public QAccessibleActionInterface {
public:
    HelpLinkAccessible(QTextBrowser* browser, const HelpLink& link) : LeafAccessible(browser), link_(link) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) return link_.text.simplified();
        if (kind == QAccessible::Value) return link_.href;
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State state = ownerState();
        state.linked = true;
        state.focusable = true;
        return state;
    }
    QRect rect() const override { return browser() != nullptr ? screenRect(browser(), link_.start, link_.end) : QRect(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && browser() != nullptr) followLink(browser(), link_.href);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QTextBrowser* browser() const { return static_cast<QTextBrowser*>(owner()); }

    HelpLink link_;
};

// The links' interfaces belong to Qt's cache, which gives them their ids;
// they are made again when the page shown has other links.
class HelpDocumentAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HelpDocumentAccessible(QTextBrowser* browser) : QAccessibleWidget(browser, QAccessible::Document) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && browser()->accessibleName().isEmpty()) return browser()->documentTitle();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.focusable = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override
    {
        update();
        return static_cast<int>(links_.size());
    }
    QAccessibleInterface* child(int index) const override
    {
        update();
        return index >= 0 && index < childCount() ? QAccessible::accessibleInterface(links_[static_cast<std::size_t>(index)])
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        update();
        for (std::size_t i = 0; i < links_.size(); ++i)
            if (QAccessible::accessibleInterface(links_[i]) == child) return static_cast<int>(i);
        return -1;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const QTextCursor cursor = browser()->textCursor();
        const bool selected = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = selected ? cursor.selectionStart() : 0;
        *endOffset = selected ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return browser()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override
    {
        QTextCursor cursor = browser()->textCursor();
        cursor.clearSelection();
        browser()->setTextCursor(cursor);
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        browser()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return browser()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(clamped(position));
        browser()->setTextCursor(cursor);
    }
    // Positions of the document are offsets into its plain text: each
    // paragraph, table cell and frame boundary is one character there.
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = browser()->document()->toPlainText();
        return all.mid(startOffset, endOffset < 0 ? -1 : endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(browser()->document()->toPlainText().size()); }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount()) return {};
        return screenRect(browser(), offset, offset + 1);
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = browser()->viewport()->mapFromGlobal(point);
        if (!browser()->viewport()->rect().contains(local)) return -1;
        return browser()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(clamped(endIndex));
        browser()->setTextCursor(cursor);
        cursor.setPosition(clamped(startIndex));
        browser()->setTextCursor(cursor);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QTextBrowser* browser() const { return static_cast<QTextBrowser*>(widget()); }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    void update() const
    {
        std::vector<HelpLink> links = linksOf(browser()->document());
        if (links == shown_) return;
        for (QAccessible::Id id : links_) QAccessible::deleteAccessibleInterface(id);
        links_.clear();
        shown_ = std::move(links);
        for (const HelpLink& link : shown_)
            links_.push_back(QAccessible::registerAccessibleInterface(new HelpLinkAccessible(browser(), link)));
    }

    mutable std::vector<HelpLink> shown_;
    mutable std::vector<QAccessible::Id> links_;
};

}  // namespace

// The help viewer's is the layer's only text browser. It is asked about
// while it is being built, before it is placed in the viewer's window.
QAccessibleInterface* accessibleHelpText(QWidget* widget)
{
    auto* browser = qobject_cast<QTextBrowser*>(widget);
    return browser != nullptr ? new HelpDocumentAccessible(browser) : nullptr;
}
