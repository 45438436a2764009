#pragma once

#include <QProxyStyle>

class QAction;
class QWidget;

namespace klt {

// The app's controls on top of Fusion: check boxes and combo boxes drawn like
// the app's glass buttons, an accent focus ring, and menu entries with the
// destructive role in red. Push buttons, scroll bars, menus and tooltips are
// the app's style sheet (AppStyle::controlSheet).
class AppControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppControlStyle();

    // Shows the action (a menu entry) or the push button in the destructive role's red.
    static void markDestructive(QAction* action);
    static void markDestructive(QWidget* button);
    static bool isDestructive(const QObject* object);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace klt
