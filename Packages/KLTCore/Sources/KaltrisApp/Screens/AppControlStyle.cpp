/*
 * Paints check boxes, down arrows, focus rings and non-editable combo boxes itself, enlarges some
 * controls and recolours destructive menu entries; the remaining requests go to the Fusion base.
 * The drawing helpers leave pen, brush and render hints changed, so their callers wrap them in
 * save and restore. The destructive role travels as a dynamic property: markDestructive sets it on
 * the action or button, and drawControl reads it back while a menu entry is painted.
 */
#include "KaltrisApp/Screens/AppControlStyle.h"

#include "KaltrisApp/Screens/AppStyle.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace klt {

namespace {

constexpr const char* destructiveProperty = "destructive";

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    // Moving each edge in by half a pixel puts the 1-pixel outline on pixel centres, which keeps
    // its straight edges sharp.
    QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    bool on = option.state & QStyle::State_On;
    bool enabled = option.state & QStyle::State_Enabled;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(on ? Qt::NoPen : QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 1));
    QColor fill = on ? AppStyle::blue() : QColor::fromRgbF(1, 1, 1, 0.08f);
    if (!enabled) {
        // Scales the alpha already set, so both states fade alike: an unchecked fill goes from
        // 0.08 to 0.032.
        fill.setAlphaF(fill.alphaF() * 0.4f);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 5, 5);
    if (on) {
        QPainterPath tick;
        // The tick's points are fractions of the box, so it scales with the indicator: in a box 17
        // pixels wide it starts 4.25 from the left.
        tick.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
}

// The chevron keeps its size of 8 by 4 pixels around the centre, whatever the size of the
// rectangle.
void drawChevronDown(const QStyleOption& option, QPainter& painter) {
    QPointF centre = QRectF(option.rect).center();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, (option.state & QStyle::State_Enabled) ? 0.8f : 0.35f), 1.8,
                        Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({centre + QPointF(-4, -2), centre + QPointF(0, 2), centre + QPointF(4, -2)}));
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style passed to it.
AppControlStyle::AppControlStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppControlStyle::markDestructive(QAction* action) {
    action->setProperty(destructiveProperty, true);
}

void AppControlStyle::markDestructive(QWidget* button) {
    // Qt does not re-evaluate style sheet rules when a dynamic property changes, so the mark
    // belongs before the button is first polished.
    button->setProperty(destructiveProperty, true);
}

// Accepts null, which QMenu::actionAt returns where no entry lies; an object that was never marked
// gives an invalid QVariant and so false.
bool AppControlStyle::isDestructive(const QObject* object) {
    return object && object->property(destructiveProperty).toBool();
}

void AppControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
        painter->save();
        drawCheckBox(*option, *painter);
        painter->restore();
        return;
    case PE_IndicatorArrowDown:
        painter->save();
        drawChevronDown(*option, *painter);
        painter->restore();
        return;
    case PE_FrameFocusRect:
        // Push buttons show focus in their border (the style sheet), combo boxes in their frame.
        if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget)) {
            // Returning without calling the base keeps Fusion's own focus frame from appearing on
            // top of theirs.
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(AppStyle::blue(), 2));
        painter->setBrush(Qt::NoBrush);
        // The inset of 1 is half the pen width, so the ring stays inside the rectangle and is not
        // clipped.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 5, 5);
        painter->restore();
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void AppControlStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                         const QWidget* widget) const {
    // The cast gives null for an option of another type, so such calls and editable combo boxes go
    // to the base.
    auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !combo || combo->editable) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A rounded glass field with a chevron, like the push buttons.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    bool hovered = option->state & State_MouseOver;
    bool focused = option->state & State_HasFocus;
    painter->setBrush(QColor::fromRgbF(1, 1, 1, hovered ? 0.16f : 0.10f));
    painter->setPen(focused ? QPen(AppStyle::blue(), 2) : QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 1));
    // Half the pen width in both cases, so the outer edge stays in place when the border grows
    // from 1 to 2 pixels on focus.
    double inset = focused ? 1 : 0.5;
    painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 8, 8);
    // Copies only the basic part of the option, which is enough because drawChevronDown reads just
    // the state and the rectangle. The rectangle is replaced so that the chevron sits in the arrow
    // area and not in the middle of the field.
    QStyleOption arrow = *option;
    arrow.rect = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    drawChevronDown(arrow, *painter);
    painter->restore();
}

QRect AppControlStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                      const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control == CC_ComboBox && subControl == SC_ComboBoxEditField) {
        // Moves only the left edge, so the text starts further from the rounded border and has 6
        // pixels less room; sizeFromContents adds width to make up for it.
        return rect.adjusted(6, 0, 0, 0);
    }
    return rect;
}

QSize AppControlStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ComboBox) {
        // The height is a minimum: 24 becomes 32, while 40 stays.
        return {result.width() + 12, std::max(result.height(), 32)};
    }
    auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Separators keep the base size, so the extra room goes to real entries only.
    if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator) {
        return {result.width() + 16, result.height() + 6};
    }
    return result;
}

void AppControlStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    if (element == CE_MenuItem) {
        auto* menu = qobject_cast<const QMenu*>(widget);
        auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // The style option does not name its action, so the entry is looked up by the centre of
        // its rectangle, which is in the menu's coordinates.
        if (menu && item && isDestructive(menu->actionAt(option->rect.center()))) {
            // The option is const and belongs to the caller, so the colours change in a copy. Text
            // turns red in the normal state; the highlighted entry gets white text on red instead.
            QStyleOptionMenuItem red = *item;
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
                red.palette.setColor(role, AppStyle::red());
            }
            red.palette.setColor(QPalette::Highlight, AppStyle::red());
            red.palette.setColor(QPalette::HighlightedText, Qt::white);
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int AppControlStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // One value for width and height keeps the check box square.
        return 18;
    case PM_SmallIconSize:
        return 18;
    case PM_MenuVMargin:
        return 6;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

}  // namespace klt
