// The toolbar control: an image list (the platform's small standard images
// and the program's own bitmaps) and a row of buttons sending WM_COMMAND.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>
#include <array>
#include <cstdlib>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

namespace {

constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr int imageWidth = 16;  // the platform's small image size
constexpr int imageHeight = 15;

// The small standard images, in the order of their numbers (STD_CUT 0 ..
// STD_PRINT 14): the desktop theme's icon, else the style's own, and the
// name of the command each stands for.
struct StandardImage {
    const char* themeName;
    QStyle::StandardPixmap fallback;
    const char* name;
};
// theme icon name                fallback of the style                 name           number
constexpr std::array<StandardImage, 15> standardImages = {{
    {"edit-cut", QStyle::SP_CustomBase, "Cut"},                              // STD_CUT 0
    {"edit-copy", QStyle::SP_CustomBase, "Copy"},                            // STD_COPY 1
    {"edit-paste", QStyle::SP_CustomBase, "Paste"},                          // STD_PASTE 2
    {"edit-undo", QStyle::SP_ArrowBack, "Undo"},                             // STD_UNDO 3
    {"edit-redo", QStyle::SP_ArrowForward, "Redo"},                          // STD_REDOW 4
    {"edit-delete", QStyle::SP_TrashIcon, "Delete"},                         // STD_DELETE 5
    {"document-new", QStyle::SP_FileIcon, "New"},                            // STD_FILENEW 6
    {"document-open", QStyle::SP_DialogOpenButton, "Open"},                  // STD_FILEOPEN 7
    {"document-save", QStyle::SP_DialogSaveButton, "Save"},                  // STD_FILESAVE 8
    {"document-print-preview", QStyle::SP_FileDialogContentsView, "Print Preview"},  // STD_PRINTPRE 9
    {"document-properties", QStyle::SP_FileDialogInfoView, "Properties"},    // STD_PROPERTIES 10
    {"help-contents", QStyle::SP_DialogHelpButton, "Help"},                  // STD_HELP 11
    {"edit-find", QStyle::SP_FileDialogContentsView, "Find"},                // STD_FIND 12
    {"edit-find-replace", QStyle::SP_BrowserReload, "Replace"},              // STD_REPLACE 13
    {"document-print", QStyle::SP_ComputerIcon, "Print"},                    // STD_PRINT 14
}};
static_assert(standardImages.size() == 15);

QIcon standardIcon(const StandardImage& image)
{
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(image.themeName));
    if (!themed.isNull()) return themed;
    if (image.fallback == QStyle::SP_CustomBase) return {};
    return QApplication::style()->standardIcon(image.fallback);
}

QToolBar* toolBarOf(Window* toolbar)
{
    return static_cast<QToolBar*>(toolbar->frame.data());
}

// The toolbar spans its parent's top edge at its own height.
void fitToParent(Window* toolbar)
{
    QWidget* bar = toolbar->frame;
    QWidget* parent = bar != nullptr ? bar->parentWidget() : nullptr;
    if (parent == nullptr) return;
    bar->setGeometry(0, 0, parent->width(), bar->sizeHint().height());
}

// Of two colours, the one that stands out more from the button face.
QColor clearerOnFace(const QColor& first, const QColor& second)
{
    const int face = qGray(systemColour(COLOR_BTNFACE).rgb());
    return std::abs(qGray(first.rgb()) - face) >= std::abs(qGray(second.rgb()) - face) ? first : second;
}

// A disabled button shows the program's image etched, as classic toolbars
// do: the shape in the shadow colour over its highlight one pixel down and
// right. Qt's own disabled rendering only lightens black a little, which is
// hard to tell from enabled. Under a dark palette the shadow is darker
// still than the face and would hide the shape: there the shape takes the
// palette's grey for disabled text, which the desktop makes legible on it.
QIcon iconWithEtchedDisabled(const QImage& image)
{
    const QColor shapeColour = clearerOnFace(systemColour(COLOR_BTNSHADOW), systemColour(COLOR_GRAYTEXT));
    const QColor highlightColour = systemColour(COLOR_BTNHIGHLIGHT);
    QImage shape = image.convertToFormat(QImage::Format_ARGB32);
    QImage shadow = shape;
    QImage highlight = shape;
    for (int y = 0; y < shape.height(); ++y) {
        for (int x = 0; x < shape.width(); ++x) {
            const int alpha = qAlpha(shape.pixel(x, y));
            QColor dark = shapeColour;
            QColor light = highlightColour;
            dark.setAlpha(alpha);
            light.setAlpha(alpha);
            shadow.setPixel(x, y, dark.rgba());
            highlight.setPixel(x, y, light.rgba());
        }
    }
    QImage etched(shape.size(), QImage::Format_ARGB32);
    etched.fill(Qt::transparent);
    {
        QPainter painter(&etched);
        painter.drawImage(1, 1, highlight);
        painter.drawImage(0, 0, shadow);
    }
    QIcon icon(QPixmap::fromImage(shape));
    icon.addPixmap(QPixmap::fromImage(etched), QIcon::Disabled);
    return icon;
}

QIcon bitmapPartIcon(const GdiObject* bitmap, int part)
{
    return iconWithEtchedDisabled(currentBitmapImage(bitmap).copy(part * imageWidth, 0, imageWidth, bitmap->source.height()));
}

LRESULT addBitmap(Window* toolbar, int count, const TBADDBITMAP* added)
{
    if (added == nullptr || count < 0) return -1;
    const auto first = static_cast<LRESULT>(toolbar->images.size());
    if (added->hInst == HINST_COMMCTRL) {
        // The whole standard list is added whatever the count, as Windows
        // does, so later images are numbered after it.
        for (std::size_t i = 0; i < standardImages.size(); ++i)
            toolbar->images.push_back(ToolbarImage{standardIcon(standardImages[i]), nullptr, static_cast<int>(i)});
        return first;
    }
    const auto* bitmap = reinterpret_cast<const GdiObject*>(added->nID);
    if (added->hInst != nullptr || bitmap == nullptr || bitmap->kind != GdiKind::Bitmap) return -1;
    for (int i = 0; i < count; ++i) toolbar->images.push_back(ToolbarImage{bitmapPartIcon(bitmap, i), bitmap, i});
    return first;
}

// The program's images follow the palette: mapped again, and their buttons
// shown with the new icons.
void followPalette(Window* toolbar)
{
    for (ToolbarImage& image : toolbar->images)
        if (image.bitmap != nullptr) image.icon = bitmapPartIcon(image.bitmap, image.part);
    for (const ToolbarButton& button : toolbar->buttons)
        if (button.action != nullptr && button.image >= 0)
            button.action->setIcon(toolbar->images[static_cast<std::size_t>(button.image)].icon);
}

class ToolbarWidget : public QToolBar {
public:
    ToolbarWidget(Window* toolbar, QWidget* parent) : QToolBar(parent), toolbar_(toolbar) {}

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            if (isLive(toolbar_)) followPalette(toolbar_);
        QToolBar::changeEvent(event);
    }

private:
    Window* toolbar_;
};

// What a screen reader calls a button, which shows an image only: the
// command it sends, by the owner's menu item for that command, else by its
// standard image. Nothing a user sees shows it (no text, no tooltip).
QString buttonName(Window* toolbar, const TBBUTTON& button)
{
    const Window* owner = toolbar->parent;
    const QString item = owner != nullptr ? menuItemName(owner->menu, static_cast<UINT>(button.idCommand)) : QString();
    if (!item.isEmpty()) return item;
    if (button.iBitmap < 0 || button.iBitmap >= static_cast<int>(toolbar->images.size())) return {};
    const ToolbarImage& image = toolbar->images[static_cast<std::size_t>(button.iBitmap)];
    if (image.bitmap != nullptr) return {};
    return QString::fromLatin1(standardImages[static_cast<std::size_t>(image.part)].name);
}

LRESULT addButtons(Window* toolbar, int count, const TBBUTTON* buttons)
{
    if (buttons == nullptr || count < 0) return FALSE;
    QToolBar* bar = toolBarOf(toolbar);
    for (int i = 0; i < count; ++i) {
        const TBBUTTON& button = buttons[i];
        if ((button.fsStyle & TBSTYLE_SEP) != 0) {
            bar->addSeparator();
            toolbar->buttons.push_back(ToolbarButton{button.idCommand, nullptr, -1});
            continue;
        }
        const bool known = button.iBitmap >= 0 && button.iBitmap < static_cast<int>(toolbar->images.size());
        QAction* action = bar->addAction(known ? toolbar->images[static_cast<std::size_t>(button.iBitmap)].icon : QIcon(), QString());
        action->setEnabled((button.fsState & TBSTATE_ENABLED) != 0);
        if (QWidget* widget = bar->widgetForAction(action)) widget->setAccessibleName(buttonName(toolbar, button));
        const int commandId = button.idCommand;
        QObject::connect(action, &QAction::triggered, action, [toolbar, commandId] {
            if (isLive(toolbar)) deliverCommand(toolbar->parent, commandId, BN_CLICKED, toolbar);
        });
        toolbar->buttons.push_back(ToolbarButton{commandId, action, known ? button.iBitmap : -1});
    }
    fitToParent(toolbar);
    return TRUE;
}

QAction* buttonAction(Window* toolbar, WPARAM commandId)
{
    for (const ToolbarButton& button : toolbar->buttons)
        if (button.action != nullptr && button.commandId == static_cast<int>(commandId)) return button.action;
    return nullptr;
}

}  // namespace

bool toolbarMessage(Window* toolbar, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_SIZE: fitToParent(toolbar); *result = 0; return true;
    case TB_BUTTONSTRUCTSIZE: *result = 0; return true;
    case TB_ADDBITMAP:
        *result = addBitmap(toolbar, static_cast<int>(wParam), reinterpret_cast<const TBADDBITMAP*>(lParam));
        return true;
    case TB_ADDBUTTONS:
        *result = addButtons(toolbar, static_cast<int>(wParam), reinterpret_cast<const TBBUTTON*>(lParam));
        return true;
    case TB_ENABLEBUTTON: {
        QAction* action = buttonAction(toolbar, wParam);
        if (action != nullptr) action->setEnabled(LOWORD(static_cast<DWORD_PTR>(lParam)) != 0);
        *result = action != nullptr ? TRUE : FALSE;
        return true;
    }
    case TB_ISBUTTONENABLED: {
        QAction* action = buttonAction(toolbar, wParam);
        *result = action != nullptr && action->isEnabled() ? TRUE : FALSE;
        return true;
    }
    default: return false;
    }
}

// The button and image sizes asked for are not used: the images keep the
// platform's small size, which is what both image lists of the program have.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmapCount, HINSTANCE bitmapInstance,
                     UINT_PTR bitmapId, const TBBUTTON* buttons, int buttonCount, int /*buttonWidth*/,
                     int /*buttonHeight*/, int /*bitmapWidth*/, int /*bitmapHeight*/, UINT /*buttonStructSize*/)
{
    if (!onUiThread() || !isLive(parent) || !startQtApplication()) return nullptr;
    Window* toolbar = newWindow(WindowKind::Toolbar);
    toolbar->parent = parent;
    toolbar->id = static_cast<int>(id);
    auto* bar = new ToolbarWidget(toolbar, parent->client);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(imageWidth, imageHeight + 1));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setAutoFillBackground(true);  // the button face, over the white client area
    bar->setBackgroundRole(QPalette::Button);
    attachWidget(toolbar, bar, bar);
    const TBADDBITMAP standard{bitmapInstance, bitmapId};
    if (bitmapCount > 0) addBitmap(toolbar, bitmapCount, &standard);
    if (buttonCount > 0) addButtons(toolbar, buttonCount, buttons);
    fitToParent(toolbar);
    if ((style & WS_VISIBLE) != 0) bar->show();
    return toolbar;
}
