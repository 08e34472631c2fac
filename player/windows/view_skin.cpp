/*
 * Dresses a window in the player's black and red look. Apply sets the ground, text colour and font
 * on the window itself, then installs the text from StyleSheet, which Qt passes down to the child
 * widgets. Nothing is kept between calls.
 */
#include "view_skin.h"

#include "picture_controls.h"

#include <QWidget>

namespace ViewSkin {

// Where two rules of equal weight match a control, Qt lets the later one win, so the general
// QWidget rule has to stay first. The colours are written out as text, so a constant changed in
// the header must be changed here too: #8c1c1c is kDim, #5a0c0c kSelection, #3a0808 kDark and
// #ffd040 kHighlight.
QString StyleSheet()
{
    // Sizes in pixels; the colours are those of the constants in the header.
    return QStringLiteral(
        "QWidget { background: black; color: #ff0000; }"
        "QAbstractItemView { border: 1px solid #8c1c1c; selection-background-color: #5a0c0c;"
        "  selection-color: #ff0000; outline: 0; }"
        "QPushButton, QToolButton { border: 1px solid #8c1c1c; padding: 1px 3px; }"
        "QPushButton:hover, QToolButton:hover { border-color: #ff0000; }"
        "QPushButton:focus, QToolButton:focus { border: 1px dotted #ff0000; }"
        "QPushButton:checked, QToolButton:checked, QPushButton:pressed, QToolButton:pressed"
        "  { background: #5a0c0c; }"
        "QPushButton:disabled, QToolButton:disabled { color: #5a0c0c; border-color: #3a0808; }"
        "QCheckBox::indicator { width: 9px; height: 9px; border: 1px solid #8c1c1c; }"
        "QCheckBox::indicator:checked { background: #ff0000; }"
        "QCheckBox:focus { color: #ff6060; }"
        "QComboBox { border: 1px solid #8c1c1c; padding: 0px 4px; }"
        "QComboBox:focus { border-color: #ff0000; }"
        "QComboBox QAbstractItemView { border: 1px solid #ff0000; }"
        "QSlider::groove:vertical { background: #3a0808; width: 3px; }"
        "QSlider::handle:vertical { background: #ff0000; height: 5px; margin: 0 -4px; }"
        "QSlider::handle:vertical:focus { background: #ffd040; }"
        "QSlider::groove:horizontal { background: #3a0808; height: 3px; }"
        "QSlider::handle:horizontal { background: #ff0000; width: 5px; margin: -4px 0; }"
        "QSlider::handle:horizontal:focus { background: #ffd040; }"
        "QProgressBar { border: 1px solid #8c1c1c; text-align: center; }"
        "QProgressBar::chunk { background: #5a0c0c; }"
        "QLineEdit { border: 1px solid #8c1c1c; }"
        "QMenu { border: 1px solid #8c1c1c; }"
        "QMenu::item:selected { background: #5a0c0c; }"
        "QToolTip { background: black; color: #ff0000; border: 1px solid #8c1c1c; }"
        "QScrollBar:vertical { background: black; width: 8px; }"
        "QScrollBar::handle:vertical { background: #5a0c0c; min-height: 12px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

void Apply(QWidget *window)
{
    InitPictureResources();
    SetBackgroundColour(window, Qt::black);
    SetTextColour(window, kText);
    // The style sheet names no font, so this call alone decides it; child widgets without a font
    // of their own inherit it from the window.
    window->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    // This replaces any style sheet the window had before, so a window's own additions have to be
    // set after Apply.
    window->setStyleSheet(StyleSheet());
}

} // namespace ViewSkin
