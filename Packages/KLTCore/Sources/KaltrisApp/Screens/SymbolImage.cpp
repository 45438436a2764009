/*
 * Draws named symbols from a built-in table of SVG fragments. symbolImage() looks up the fragment,
 * puts the colour in, wraps it in an SVG document and renders that into a transparent pixmap at
 * the screen's pixel ratio. Only the table is shared between calls; the pixmaps are not cached, so
 * every call parses and renders again.
 */
#include "KaltrisApp/Screens/SymbolImage.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace klt {

namespace {

// 24 × 24 drawings; "C" stands for the colour.
const QHash<QString, QString>& drawings() {
    // Built on the first call and constant from then on. A new fragment must write the colour as
    // exactly "C" in double quotes, or it will not be replaced. The half-transparent #000 parts
    // are fixed on purpose of contrast: they stay dark whatever colour is asked for. Coordinates
    // run from 0 to 24, and strokes near the border need room for half their width.
    static const QHash<QString, QString>
        table{
            {"hourglass",
             R"(<path d="M6 3h12M6 21h12M7 3c0 5 10 6 10 9s-10 4-10 9M17 3c0 5-10 6-10 9s10 4 10 9" fill="none" stroke="C" stroke-width="2" stroke-linecap="round"/>)"},
            {"exclamationmark.triangle.fill",
             R"(<path d="M12 2.5 22.5 21h-21z" fill="C"/><path d="M12 9v6M12 17.6v.4" stroke="#000" stroke-opacity=".55" stroke-width="2.2" stroke-linecap="round"/>)"},
            {"exclamationmark.triangle",
             R"(<path d="M12 3.5 21.5 20.5h-19z" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/><path d="M12 9.5v5M12 17.3v.3" stroke="C" stroke-width="2" stroke-linecap="round"/>)"},
            {"arrow.down.app.fill",
             R"(<rect x="2" y="2" width="20" height="20" rx="5" fill="C"/><path d="M12 6v10M7.5 11.5 12 16l4.5-4.5" fill="none" stroke="#000" stroke-opacity=".55" stroke-width="2.2" stroke-linecap="round"/>)"},
            {"externaldrive.badge.xmark",
             R"(<rect x="2" y="8" width="15" height="9" rx="2" fill="none" stroke="C" stroke-width="2"/><path d="M17 2l5 5M22 2l-5 5" stroke="C" stroke-width="2" stroke-linecap="round"/><circle cx="13.5" cy="12.5" r="1.2" fill="C"/>)"},
            {"wrench.and.screwdriver.fill",
             R"(<path d="M14.5 3a5 5 0 0 0-4.6 6.9L3 16.8 7.2 21l6.9-6.9A5 5 0 0 0 21 9.5l-3.2 3.2-3.3-.9-.9-3.3L16.8 5.3A5 5 0 0 0 14.5 3z" fill="C"/>)"},
            {"arrow.down.circle.fill",
             R"(<circle cx="12" cy="12" r="10" fill="C"/><path d="M12 6.5v10M7.5 12 12 16.5 16.5 12" fill="none" stroke="#000" stroke-opacity=".55" stroke-width="2.2" stroke-linecap="round"/>)"},
            {"checkmark.circle.fill",
             R"(<circle cx="12" cy="12" r="10" fill="C"/><path d="M7 12.5l3.3 3.3L17 9" fill="none" stroke="#000" stroke-opacity=".55" stroke-width="2.2" stroke-linecap="round"/>)"},
            {"play.circle.fill",
             R"(<circle cx="12" cy="12" r="10" fill="C"/><path d="M10 7.5v9l7-4.5z" fill="#000" fill-opacity=".55"/>)"},
            {"gearshape",
             R"(<circle cx="12" cy="12" r="3.2" fill="none" stroke="C" stroke-width="2"/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1" stroke="C" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="12" r="6.5" fill="none" stroke="C" stroke-width="2"/>)"},
            {"arrow.clockwise",
             R"(<path d="M19 12a7 7 0 1 1-2.05-4.95" fill="none" stroke="C" stroke-width="2.2" stroke-linecap="round"/><path d="M18.5 2.5v5h-5" fill="none" stroke="C" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)"},
            {"arrow.up.forward.app",
             R"(<rect x="3" y="3" width="18" height="18" rx="5" fill="none" stroke="C" stroke-width="2"/><path d="M9 15l6.5-6.5M10 8.5h5.5V14" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
            {"memorychip",
             R"(<rect x="5" y="6" width="14" height="12" rx="2" fill="none" stroke="C" stroke-width="2"/><path d="M9 3v3M12 3v3M15 3v3M9 18v3M12 18v3M15 18v3M2 10h3M2 14h3M19 10h3M19 14h3" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)"},
            {"doc.text.magnifyingglass",
             R"(<path d="M14 21H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h7l5 5v4" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/><path d="M8 9h4M8 13h3" stroke="C" stroke-width="2" stroke-linecap="round"/><circle cx="17" cy="16.5" r="3" fill="none" stroke="C" stroke-width="2"/><path d="M19.2 18.7 21.5 21" stroke="C" stroke-width="2" stroke-linecap="round"/>)"},
            {"chevron.left",
             R"(<path d="M15 4l-8 8 8 8" fill="none" stroke="C" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>)"},
            {"play.fill",
             R"(<path d="M7 4v16l13-8z" fill="C" stroke="C" stroke-width="1.5" stroke-linejoin="round"/>)"},
            {"gamecontroller.fill",
             R"(<path d="M7 7h10a5 5 0 0 1 4.8 6.3l-1 3.7a2.5 2.5 0 0 1-4.3 1L14.5 16h-5l-2 2a2.5 2.5 0 0 1-4.3-1l-1-3.7A5 5 0 0 1 7 7z" fill="C"/><path d="M8 10v4M6 12h4" stroke="#000" stroke-opacity=".55" stroke-width="1.8" stroke-linecap="round"/><circle cx="15.5" cy="11" r="1.1" fill="#000" fill-opacity=".55"/><circle cx="17.5" cy="13" r="1.1" fill="#000" fill-opacity=".55"/>)"},
            {"arrow.down.app",
             R"(<rect x="3" y="3" width="18" height="18" rx="5" fill="none" stroke="C" stroke-width="2"/><path d="M12 7v9M8 12.5l4 4 4-4" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
            {"slider.horizontal.3",
             R"(<path d="M3 6h18M3 12h18M3 18h18" stroke="C" stroke-width="2" stroke-linecap="round"/><circle cx="8" cy="6" r="2.6" fill="C"/><circle cx="16" cy="12" r="2.6" fill="C"/><circle cx="10" cy="18" r="2.6" fill="C"/>)"},
            {"chart.xyaxis.line",
             R"(<path d="M4 3v17h17" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/><path d="M7 15l4-5 3 3 5-7" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
            {"waveform.path.ecg",
             R"(<path d="M2 12h4l2-5 3 11 3-14 2 8h6" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
            {"externaldrive.fill",
             R"(<rect x="2" y="7" width="20" height="10" rx="2.5" fill="C"/><circle cx="17.5" cy="12" r="1.3" fill="#000" fill-opacity=".55"/>)"},
            {"clock",
             R"(<circle cx="12" cy="12" r="9.5" fill="none" stroke="C" stroke-width="2"/><path d="M12 6.5V12l3.5 2.5" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)"},
            {"cpu",
             R"(<rect x="6" y="6" width="12" height="12" rx="2" fill="none" stroke="C" stroke-width="2"/><rect x="9.5" y="9.5" width="5" height="5" rx="1" fill="C"/><path d="M9.5 2.5v3.5M14.5 2.5v3.5M9.5 18v3.5M14.5 18v3.5M2.5 9.5h3.5M2.5 14.5h3.5M18 9.5h3.5M18 14.5h3.5" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)"},
            {"internaldrive",
             R"(<rect x="2" y="7" width="20" height="10" rx="2.5" fill="none" stroke="C" stroke-width="2"/><circle cx="17.5" cy="12" r="1.3" fill="C"/>)"},
            {"ellipsis.circle",
             R"(<circle cx="12" cy="12" r="9.5" fill="none" stroke="C" stroke-width="1.8"/><circle cx="7.6" cy="12" r="1.35" fill="C"/><circle cx="12" cy="12" r="1.35" fill="C"/><circle cx="16.4" cy="12" r="1.35" fill="C"/>)"},
            {"text.alignleft",
             R"(<path d="M3 5h18M3 10h12M3 15h18M3 20h10" stroke="C" stroke-width="2.2" stroke-linecap="round"/>)"},
        };
    // Handed out by reference, so the iterators that symbolImage() takes from two separate calls
    // belong to the same table and may be compared.
    return table;
}

}  // namespace

// The size is in logical pixels and applies to both sides. The name must match a table key
// exactly, including case.
QPixmap symbolImage(const QString& name, int size, const QColor& colour) {
    auto drawing = drawings().find(name);
    if (drawing == drawings().end()) {
        // An unknown name gives a null pixmap, not an error, so a mistyped name shows up only as a
        // missing icon.
        return {};
    }
    // A copy, so that the replacement below leaves the table's own text untouched for the next
    // colour.
    QString body = *drawing;
    // The quotes are part of the search text, so a letter C inside path data would not be hit.
    // With Qt::white, fill="C" becomes fill="#ffffff".
    body.replace(QStringLiteral("\"C\""), QLatin1Char('"') + colour.name(QColor::HexRgb) + QLatin1Char('"'));
    // The HexRgb name carries no alpha, so it is passed separately as the opacity of the whole
    // drawing. The number goes in first and the fragment second, so a percent sign in a fragment
    // could not be taken for a placeholder. arg() writes the number with a decimal point in every
    // locale, as SVG requires.
    QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" opacity="%1">%2</svg>)")
                      .arg(colour.alphaF())
                      .arg(body);
    // Falls back to 1.0 when there is no application object to ask.
    qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Allocates device pixels: size 18 at a ratio of 1.5 gives 27 × 27.
    QPixmap pixmap(QSize(size, size) * ratio);
    // Has to be set before the painter is opened, so that the drawing below can use logical
    // coordinates and users of the pixmap see it at its logical size.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, and the drawings do not cover the whole area.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg.toUtf8());
    QPainter painter(&pixmap);
    // The 24-unit view box is scaled to the target: at size 12 the factor is 0.5, so a stroke of
    // width 2 comes out one logical pixel wide.
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

}  // namespace klt
