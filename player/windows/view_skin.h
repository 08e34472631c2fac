// The look the player's extra windows share with the main window: black ground, red text
// and the main window's fonts, for Qt's standard controls (lists, buttons, sliders, boxes)
// as well as for the views that paint themselves.
#ifndef ORVANE_VIEW_SKIN_H
#define ORVANE_VIEW_SKIN_H

#include <QColor>
#include <QString>

class QWidget;

namespace ViewSkin {

// The main window's text red, and a dim red for what is there but not in use (grooves,
// the empty part of a gauge, frames).
inline const QColor kText{Qt::red};
inline const QColor kDim{0x8c, 0x1c, 0x1c};
inline const QColor kDark{0x3a, 0x08, 0x08};
inline const QColor kSelection{0x5a, 0x0c, 0x0c};
// Entries that cannot be played.
inline const QColor kUnavailable{0x70, 0x70, 0x70};
// The brightest mark: a spectrum bar's peak, the playing entry.
inline const QColor kHighlight{0xff, 0xd0, 0x40};

// Style sheet for a skinned window and everything in it.
QString StyleSheet();
// Black background, red text, the main window's small font and the style sheet.
void Apply(QWidget *window);

} // namespace ViewSkin

#endif
