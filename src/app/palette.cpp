/*
 * Builds labels, radio buttons, entries, push buttons and rules in one set of colours and fonts,
 * and sets up the windows that hold them. Each builder creates its widget as a child of the given
 * parent, which then owns it, and styles it before the final placing, because font and padding
 * decide the natural size. Windows and rules get their colour through the palette, the other
 * widgets through style sheets. Nothing is remembered between calls.
 */
#include "app/palette.h"

#include <QButtonGroup>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace app::palette {

namespace {

QFont font(LabelKind kind = LabelKind::normal) {
    QFont f(QString::fromLatin1(font_family));
    f.setBold(true);
    f.setPointSize(kind == LabelKind::title ? 18 : kind == LabelKind::heading ? 14 : 12);
    f.setUnderline(kind != LabelKind::normal);
    return f;
}

// Width of n average characters of the font, as a character-width setting means.
int chars_width(const QFont& f, int n) {
    // The digit 0 stands for the average character: where it is 8 pixels wide, 5 characters make
    // 40.
    return QFontMetrics(f).horizontalAdvance(QLatin1Char('0')) * n;
}

QString colours(const char* widget, const char* fg, const char* bg) {
    return QStringLiteral("%1 { color: %2; background-color: %3; }")
        .arg(QLatin1String(widget), QLatin1String(fg), QLatin1String(bg));
}

void place(QWidget* w, int x, int y) {
    // The size is taken from the text, font and style sheet as they are now, so callers set those
    // first. A fixed width set before, as entry does, is kept.
    w->adjustSize();
    w->move(x, y);
}

} // namespace

void setup_window(QWidget* window, const QString& title, int width, int height, int x, int y) {
    window->setWindowTitle(title);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(QLatin1String(background)));
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->move(x, y);
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, LabelKind kind) {
    auto* l = new QLabel(text, parent);
    l->setFont(font(kind));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setStyleSheet(colours("QLabel", text_colour, background));
    place(l, x, y);
    return l;
}

QRadioButton* radio(QWidget* parent, QButtonGroup* group, int value, const QString& text, int x,
                    int y) {
    auto* r = new QRadioButton(text, parent);
    r->setFont(font());
    r->setStyleSheet(colours("QRadioButton", text_colour, background));
    // The value becomes the button's id in the group, which is what the group's checkedId() gives
    // once this button is chosen.
    group->addButton(r, value);
    place(r, x, y);
    return r;
}

QLineEdit* entry(QWidget* parent, const QString& text, int x, int y) {
    auto* e = new QLineEdit(text, parent);
    const QFont f = font();
    e->setFont(f);
    e->setAlignment(Qt::AlignCenter);
    e->setStyleSheet(colours("QLineEdit", text_colour, entry_background) +
                     QStringLiteral(" QLineEdit { border: 1px solid #8a8a8a; padding: 1px; }"));
    // The 6 extra pixels leave room for the border and padding around the five characters.
    e->setFixedWidth(chars_width(f, 5) + 6);
    place(e, x, y);
    return e;
}

QPushButton* button(QWidget* parent, const QString& text, int x, int y, int width_chars) {
    auto* b = new QPushButton(text, parent);
    const QFont f = font();
    b->setFont(f);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setStyleSheet(colours("QPushButton", button_text, button_background) +
                     QStringLiteral(" QPushButton { border: 2px outset #6cd487; padding: 3px 8px; }"
                                    " QPushButton:pressed { border-style: inset; }"));
    b->adjustSize();
    // width_chars is a least width, not an exact one: a text that needs more keeps its natural
    // width and is not cut. The 16 pixels match the 8 of padding on either side.
    if (width_chars > 0) b->setFixedWidth(std::max(b->width(), chars_width(f, width_chars) + 16));
    b->move(x, y);
    return b;
}

QFrame* rule(QWidget* parent, int x, int y, int width) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, QColor(QLatin1String(rule_colour)));
    f->setPalette(pal);
    f->setGeometry(x, y, width, 1);
    return f;
}

} // namespace app::palette
