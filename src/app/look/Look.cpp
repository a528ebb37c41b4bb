// The program's own style, faces and palette.
#include "app/look/Look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionProgressBar>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QVariant>

namespace look {

void registerFaces()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *file : {"tahoma.ttf", "tahomabd.ttf", "LiberationSansNarrow-Regular.ttf",
                             "LiberationSansNarrow-Bold.ttf", "Quicksand-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(file));
}

QFont face(const QString &family, int pixels, bool bold)
{
    static const QHash<QString, QString> standIns{
        {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")},
        {QStringLiteral("Arial Rounded MT Bold"), QStringLiteral("Quicksand")},
    };
    QFont font(standIns.value(family, family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    // Full hinting, Windows' own for small sizes, draws the narrow bold face
    // at 13 px with the one-pixel stems of the regular one; hinted only
    // vertically, as FreeType draws it on Linux, it stays bold. Regular
    // faces keep the system's crisper full hinting.
    if (bold)
        font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

namespace {

class FontPin : public QObject
{
public:
    FontPin(QWidget *root, const QFont &font) : QObject(root), m_font(font)
    {
        root->setFont(font);
        mark(root);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->property(key) != QVariant::fromValue<QObject *>(this))
            return false;
        if (event->type() == QEvent::Polish && watched == parent()) {
            // The controls made since the pin: every part that a menu or a
            // list may later open from is watched from now on.
            watchChildren(static_cast<QWidget *>(watched));
        } else if (event->type() == QEvent::ChildPolished) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
                child && !child->property(key).isValid())
                watch(child);
        }
        return false;
    }

private:
    static constexpr const char *key = "orvaneFontPin";

    void mark(QWidget *widget)
    {
        widget->setProperty(key, QVariant::fromValue<QObject *>(this));
        widget->installEventFilter(this);
    }

    void watch(QWidget *widget)
    {
        // A control takes the face from the widget it sits in; a window of
        // its own (a menu, a drop-down list) does not.
        if (widget->isWindow())
            widget->setFont(m_font);
        mark(widget);
        watchChildren(widget);
    }

    void watchChildren(QWidget *widget)
    {
        for (QObject *child : widget->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->property(key).isValid())
                watch(w);
    }

    QFont m_font;
};

class Background : public QObject
{
public:
    Background(QWidget *widget, const QColor &color) : QObject(widget), m_color(color) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QPainter painter(static_cast<QWidget *>(watched));
            painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), m_color);
        }
        return false;
    }

private:
    QColor m_color;
};

} // namespace

void pinFont(QWidget *root, const QFont &font) { new FontPin(root, font); }

void background(QWidget *widget, const QColor &color) { widget->installEventFilter(new Background(widget, color)); }

Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int Style::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                     QStyleHintReturn *returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QPalette Style::standardPalette() const
{
    // Fusion's light colours as they are without any desktop theme (Fusion
    // itself takes the theme's). Active and inactive windows look alike.
    static const QPalette light = [] {
        static constexpr struct
        {
            QPalette::ColorRole role;
            QRgb enabled;
            QRgb disabled;
        } colours[] = {
            {QPalette::WindowText, 0xff000000, 0xffbebebe},
            {QPalette::Button, 0xffefefef, 0xffefefef},
            {QPalette::Light, 0xffffffff, 0xffffffff},
            {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
            {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
            {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
            {QPalette::Text, 0xff000000, 0xffbebebe},
            {QPalette::BrightText, 0xffffffff, 0xffffffff},
            {QPalette::ButtonText, 0xff000000, 0xffbebebe},
            {QPalette::Base, 0xffffffff, 0xffefefef},
            {QPalette::Window, 0xffefefef, 0xffefefef},
            {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
            {QPalette::Highlight, 0xff308cc6, 0xff919191},
            {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
            {QPalette::Link, 0xff0000ff, 0xff0000ff},
            {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
            {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
            {QPalette::NoRole, 0xff000000, 0xff000000},
            {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
            {QPalette::ToolTipText, 0xff000000, 0xff000000},
            {QPalette::PlaceholderText, 0x80000000, 0x80000000},
        };
        // Every role set one by one, so that each counts as chosen: a role
        // left at its default gives way to the theme's.
        QPalette own;
        for (const auto &c : colours) {
            own.setColor(QPalette::Active, c.role, QColor::fromRgba(c.enabled));
            own.setColor(QPalette::Inactive, c.role, QColor::fromRgba(c.enabled));
            own.setColor(QPalette::Disabled, c.role, QColor::fromRgba(c.disabled));
        }
        return own;
    }();
    return light;
}

void Style::polish(QPalette &palette) { palette = standardPalette(); }

void ownPalette(const QStyle &style)
{
    const QPalette palette = style.standardPalette();
    QApplication::setPalette(palette);
    // The kinds of control that Qt gives a platform theme's palette of their
    // own, over the application's.
    static const char *const themed[] = {
        "QToolButton",      "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView", "QAbstractItemView",
        "QMessageBoxLabel", "QTabBar",         "QLabel",    "QGroupBox",    "QMenu",       "QMenuBar",
        "QTextEdit",        "QTextControl",    "QLineEdit"};
    for (const char *kind : themed)
        QApplication::setPalette(palette, kind);
    QToolTip::setPalette(palette);
}

QRect Style::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                            const QWidget *widget) const
{
    // The drop-down boxes are 43 to 51 pixels wide: Fusion's 19-pixel button
    // and 2-pixel frame would leave "OUT" or "2013" cut. A 12-pixel button
    // still holds the arrow, and a 1-pixel frame is the one drawn.
    if (control == CC_ComboBox && (sub == SC_ComboBoxArrow || sub == SC_ComboBoxEditField)) {
        const QRect r = option->rect;
        constexpr int button = 12;
        constexpr int frame = 1;
        const QRect area = sub == SC_ComboBoxArrow
            ? QRect(r.right() - button - frame + 1, r.top() + frame, button, r.height() - 2 * frame)
            : QRect(r.left() + frame, r.top() + frame, r.width() - button - 2 * frame, r.height() - 2 * frame);
        return visualRect(option->direction, r, area);
    }
    if (control == CC_ScrollBar) {
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            if (const std::optional<QRect> part = shortScrollBarPart(*bar, sub))
                return visualRect(option->direction, option->rect, *part);
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

std::optional<QRect> Style::shortScrollBarPart(const QStyleOptionSlider &bar, SubControl sub) const
{
    // The activity log is 41 pixels high: Fusion's two square arrows leave
    // its groove shorter than the smallest thumb, and no thumb is drawn at
    // all. A bar that short gets arrows a quarter of its length each, and a
    // thumb of at least 6 pixels in what is left.
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QRect r = bar.rect;
    const int length = horizontal ? r.width() : r.height();
    const int thickness = horizontal ? r.height() : r.width();
    if (length >= 3 * thickness || length < 8)
        return std::nullopt;
    const int arrow = length / 4;
    const int groove = length - 2 * arrow;
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    const int smallest = qMin(6, groove);
    const int thumb =
        range > 0 ? qBound(smallest, int(groove * qint64(bar.pageStep) / (range + bar.pageStep)), groove) : groove;
    const int at =
        sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, groove - thumb, bar.upsideDown);
    int from = 0;
    int to = 0;
    switch (sub) {
    case SC_ScrollBarSubLine: from = 0, to = arrow; break;
    case SC_ScrollBarAddLine: from = length - arrow, to = length; break;
    case SC_ScrollBarGroove: from = arrow, to = arrow + groove; break;
    case SC_ScrollBarSlider: from = arrow + at, to = arrow + at + thumb; break;
    case SC_ScrollBarSubPage: from = arrow, to = arrow + at; break;
    case SC_ScrollBarAddPage: from = arrow + at + thumb, to = arrow + groove; break;
    default: return std::nullopt;
    }
    return horizontal ? QRect(r.left() + from, r.top(), to - from, thickness)
                      : QRect(r.left(), r.top() + from, thickness, to - from);
}

void Style::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                        const QWidget *widget) const
{
    if (element == CE_ProgressBarContents && widget && widget->property("error").toBool()) {
        QStyleOptionProgressBar red = *qstyleoption_cast<const QStyleOptionProgressBar *>(option);
        red.palette.setColor(QPalette::Highlight, QColor(0xd8, 0x3a, 0x3a));
        QProxyStyle::drawControl(element, &red, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace look
