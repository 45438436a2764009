/*
 * Shows one game as a clickable card and keeps it in step with the item's signals. Changes of the
 * item go to three show methods, for the recipe, the badge and the store line, which read the
 * current values afresh. Hovering drives a single number from 0 to 1, from which the cover's size
 * and rim and the painted shadow are derived. The badge is normally a sibling of the card, so the
 * card has to move, show, hide and delete it itself.
 */
#include "KaltrisApp/Screens/GameCard.h"

#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/ElidingLabel.h"
#include "KaltrisApp/Screens/RemoteImage.h"
#include "KaltrisApp/Screens/StatusBadge.h"
#include "KaltrisApp/Screens/StatusBadgeLook.h"
#include "KaltrisApp/Screens/StoreLine.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace klt {

namespace {

constexpr double coverRadius = 14;
constexpr int titleGap = 12;
constexpr int lineGap = 2;

// Linear between the two ends: mix(8, 14, 0.5) gives 11.
double mix(double rest, double hovered, double amount) {
    return rest + (hovered - rest) * amount;
}

}  // namespace

GameCard::GameCard(GameItem* game, QWidget* parent)
    : QAbstractButton(parent), game_(game), hoverAnimation_(new QVariantAnimation(this)) {
    // Tab reaches the card but a click does not focus it, so clicking draws no focus ring.
    setFocusPolicy(Qt::TabFocus);
    cover_ = new RemoteImage(this);
    cover_->setCornerRadius(coverRadius);
    // Lets the pointer through to the card; otherwise the cover would take the clicks meant for
    // the button. The two labels need the same.
    cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Beside the card, not inside it: a badge wider than the cover is not cut.
    badge_ = new StatusBadge(parent ? parent : this);
    title_ = new ElidingLabel({}, TextStyle::Headline, TextStyle::Primary, 2, this);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    store_ = new ElidingLabel({}, TextStyle::Subheadline, TextStyle::Secondary, 1, this);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    store_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A critically damped spring of 0.3 s: no overshoot.
    hoverAnimation_->setDuration(300);
    hoverAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hover_ = value.toDouble();
        placeChildren();
        update();
    });

    connect(game, &GameItem::recipeChanged, this, [this] {
        showRecipe();
        showStoreLine();
    });
    connect(game, &GameItem::phaseChanged, this, &GameCard::showBadge);
    connect(game, &GameItem::downloadProgressChanged, this, &GameCard::showBadge);
    connect(game, &GameItem::activityTitleChanged, this, &GameCard::showBadge);
    connect(game, &GameItem::gameBytesChanged, this, &GameCard::showStoreLine);
    connect(game, &GameItem::lastKnownGameBytesChanged, this, &GameCard::showStoreLine);
    // The signals report changes only, so the first state is filled in by hand.
    showRecipe();
    showBadge();
    showStoreLine();
    placeChildren();
}

GameCard::~GameCard() {
    // A badge that is a child of the card is deleted by QWidget. A sibling would stay behind in
    // the parent, unless the parent has already deleted it and the pointer is null.
    if (badge_ && badge_->parent() != this) {
        delete badge_;
    }
}

GameItem* GameCard::game() const {
    return game_;
}

void GameCard::showRecipe() {
    const Recipe& recipe = game_->recipe();
    QString title = QString::fromStdString(recipe.title);
    std::optional<QString> capsule;
    if (recipe.assets && recipe.assets->capsule) {
        capsule = QString::fromStdString(*recipe.assets->capsule);
    }
    cover_->setSource(capsule, title);
    title_->setFullText(title);
    setAccessibleName(title);
}

void GameCard::showBadge() {
    badge_->setLook(statusBadgeLook(game_->phase(), game_->downloadProgress(), game_->activityTitle()));
    // A new look can change the badge's width, and its right edge has to stay where it is.
    placeChildren();
}

void GameCard::showStoreLine() {
    std::optional<GameItem::DisplaySize> size = game_->displaySize();
    store_->setFullText(storeLine(QString::fromStdString(game_->storeName()),
                                  size ? std::optional<std::int64_t>(size->bytes) : std::nullopt,
                                  size && size->approximate));
}

void GameCard::setCoverWidth(double width) {
    if (width == coverWidth_) {
        return;
    }
    coverWidth_ = width;
    // The card has a fixed size, so a new cover width must set it again before the children are
    // placed.
    setFixedSize(sizeHint());
    placeChildren();
}

QSize GameCard::sizeHint() const {
    return sizeFor(coverWidth_);
}

QSize GameCard::sizeFor(double coverWidth) {
    // A cover width of 130 gives a height of 195, and with the margin of 10 on both sides a card
    // 150 wide. Two title lines are reserved even for a short title, so the cards of a grid line
    // up.
    int coverHeight = static_cast<int>(std::round(coverWidth * 1.5));
    int titleHeight = 2 * QFontMetrics(TextStyle::font(TextStyle::Headline)).lineSpacing();
    int storeHeight = QFontMetrics(TextStyle::font(TextStyle::Subheadline)).lineSpacing();
    return {static_cast<int>(std::round(coverWidth)) + 2 * margin,
            margin + coverHeight + titleGap + titleHeight + lineGap + storeHeight + margin};
}

void GameCard::placeChildren() {
    // The resting place of the cover. The texts are placed from it and not from the grown cover,
    // so they stand still while hovering.
    QRectF rest(margin, margin, coverWidth_, coverWidth_ * 1.5);
    double scale = mix(1.0, 1.03, hover_);
    QSizeF grown = rest.size() * scale;
    // Grows around the centre: at full hover a width of 130 becomes 133.9, about 2 more on each
    // side, which the margin of 10 can hold.
    QRectF shown(rest.center() - QPointF(grown.width() / 2, grown.height() / 2), grown);
    cover_->setGeometry(shown.toAlignedRect());
    cover_->setBorder(QColor::fromRgbF(1, 1, 1, static_cast<float>(mix(0.08, 0.35, hover_))));
    placeBadge();
    int textTop = static_cast<int>(rest.bottom()) + titleGap;
    int titleHeight = 2 * QFontMetrics(title_->font()).lineSpacing();
    title_->setGeometry(margin, textTop, static_cast<int>(coverWidth_), titleHeight);
    store_->setGeometry(margin, textTop + titleHeight + lineGap, static_cast<int>(coverWidth_),
                        QFontMetrics(store_->font()).lineSpacing());
}

void GameCard::placeBadge() {
    if (!badge_) {
        return;
    }
    QRect shown = cover_->geometry();
    // QRect's right edge is the last pixel inside, hence the 1; the badge then ends 10 pixels
    // inside the cover's right edge and starts 10 below its top.
    QPoint corner = shown.topRight() + QPoint(1 - 10, 10);
    if (badge_->parentWidget() != this) {
        corner = mapTo(badge_->parentWidget(), corner);
    }
    QSize size = badge_->sizeHint();
    badge_->setGeometry(corner.x() - size.width(), corner.y(), size.width(), size.height());
    // A sibling does not follow the card's visibility by itself. Asking relative to the parent
    // gives the right answer even while the window is not shown yet.
    badge_->setVisible(isVisibleTo(badge_->parentWidget()));
    badge_->raise();
}

void GameCard::moveEvent(QMoveEvent* event) {
    QAbstractButton::moveEvent(event);
    placeBadge();
}

void GameCard::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    placeBadge();
}

void GameCard::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    placeBadge();
}

void GameCard::setHovering(bool hovering) {
    hoverAnimation_->stop();
    // Starts from the value reached so far, so a pointer that leaves halfway turns the movement
    // round without a jump.
    hoverAnimation_->setStartValue(hover_);
    hoverAnimation_->setEndValue(hovering ? 1.0 : 0.0);
    hoverAnimation_->start();
}

void GameCard::enterEvent(QEnterEvent*) {
    setHovering(true);
}

void GameCard::leaveEvent(QEvent*) {
    setHovering(false);
}

void GameCard::paintEvent(QPaintEvent*) {
    // The cover's shadow: black at 50 %, radius 12 → 24, offset 8 → 14 points down.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF cover = QRectF(cover_->geometry());
    double radius = mix(12, 24, hover_);
    double offset = mix(8, 14, hover_);
    constexpr int steps = 6;
    // Imitates a blur with six faint layers, the widest first. At rest they reach from 6 down to 1
    // pixel beyond the cover; all overlap near it and few at the rim, so the shadow fades
    // outwards.
    for (int step = steps; step >= 1; --step) {
        double spread = radius * step / steps;
        QPainterPath layer;
        layer.addRoundedRect(cover.translated(0, offset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                             coverRadius + spread / 2, coverRadius + spread / 2);
        painter.fillPath(layer, QColor::fromRgbF(0, 0, 0, 0.5f / steps));
    }
    if (hasFocus()) {
        // The keyboard focus: an accent ring around the cover, over its shadow.
        painter.setPen(QPen(AppStyle::blue(), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(cover.adjusted(-4, -4, 4, 4), coverRadius + 4, coverRadius + 4);
    }
}

}  // namespace klt
