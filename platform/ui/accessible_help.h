// The help viewer's text as assistive technology finds it: a document whose
// text can be read, with its links as children that can be followed.
// Private to platform/ui.
#pragma once

class QAccessibleInterface;
class QWidget;

// The interface of the help viewer's text browser (the layer's only text
// browser); null for any other widget.
QAccessibleInterface* accessibleHelpText(QWidget* widget);
