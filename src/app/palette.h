#pragma once
// The pieces every window is built from, in the program's colours and fonts.
// Widgets are placed by the pixel position of their top-left corner and keep
// their natural size.

#include <QString>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace app::palette {

inline constexpr const char* background = "#dafaee";
inline constexpr const char* text_colour = "#0738db";
inline constexpr const char* entry_background = "#ffcccc";
inline constexpr const char* button_text = "#ff0335";
inline constexpr const char* button_background = "#8cffa5";
inline constexpr const char* rule_colour = "#0000cc";
inline constexpr const char* font_family = "Times New Roman";

enum class LabelKind { normal, heading, title }; // 12 bold; 14 bold underlined; 18 bold underlined

// A top-level window with its title, inside size, screen position and background.
void setup_window(QWidget* window, const QString& title, int width, int height, int x, int y);

QLabel* label(QWidget* parent, const QString& text, int x, int y,
              LabelKind kind = LabelKind::normal);
QRadioButton* radio(QWidget* parent, QButtonGroup* group, int value, const QString& text, int x,
                    int y);
// An entry five characters wide with its text centred.
QLineEdit* entry(QWidget* parent, const QString& text, int x, int y);
// A push button; width_chars 0 makes it as wide as its text.
QPushButton* button(QWidget* parent, const QString& text, int x, int y, int width_chars = 0);
// A horizontal rule, 1 pixel high.
QFrame* rule(QWidget* parent, int x, int y, int width);

} // namespace app::palette
