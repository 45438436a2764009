/*
 * Arranges game cards in rows and columns, and creates a card only once its place comes near the
 * visible area. games_ and cards_ run in parallel: a card belongs to the game at the same index
 * and is null until made. New games or a new layout first move the existing cards, then fill the
 * visible gaps; show, resize and paint events fill gaps too. place() supplies the geometry for all
 * of this, so positions, total size and visibility agree.
 */
#include "KaltrisApp/Screens/CoverGrid.h"

#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/GameCard.h"

#include <QHash>
#include <QPaintEvent>

#include <cmath>

namespace klt {

namespace {

constexpr int gap = 24;

}  // namespace

CoverGrid::CoverGrid(std::function<void(const std::string& id)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CoverGrid::setGames(const QList<GameItem*>& games) {
    QHash<GameItem*, GameCard*> existing;
    // Collects the cards by game while games_ still has the old order, so a card survives sorting
    // and filtering.
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        if (cards_[index]) {
            existing.insert(games_[index], cards_[index]);
        }
    }
    games_.assign(games.begin(), games.end());
    cards_.assign(games_.size(), nullptr);
    for (std::size_t index = 0; index < games_.size(); ++index) {
        // take() removes the entry, so what remains afterwards belongs to games no longer listed.
        // A game listed twice gets its card at the first index and null at the second.
        cards_[index] = existing.take(games_[index]);
    }
    for (GameCard* dropped : existing) {
        delete dropped;
    }
    placeCards();
    makeVisibleCards();
}

void CoverGrid::setCoverLayout(const CoverLayout& layout) {
    if (layout == layout_) {
        return;
    }
    layout_ = layout;
    for (GameCard* card : cards_) {
        if (card) {
            card->setCoverWidth(layout_.coverWidth);
        }
    }
    placeCards();
    makeVisibleCards();
}

QList<GameCard*> CoverGrid::cards() const {
    QList<GameCard*> made;
    for (GameCard* card : cards_) {
        if (card) {
            made.push_back(card);
        }
    }
    return made;
}

QSize CoverGrid::sizeHint() const {
    if (games_.empty()) {
        return {0, 0};
    }
    QRect last = place(games_.size() - 1);
    // With fewer games than columns the width ends at the last game: three games in five columns
    // measure to index 2.
    int columns = std::min<int>(layout_.columns, static_cast<int>(games_.size()));
    return {place(static_cast<std::size_t>(columns - 1)).right() + 1, last.bottom() + 1};
}

// A card's rectangle, its margin for growth and shadow included.
QRect CoverGrid::place(std::size_t index) const {
    QSize card = GameCard::sizeFor(layout_.coverWidth);
    double pitchX = layout_.coverWidth + gap;
    int pitchY = card.height() - 2 * GameCard::margin + gap;
    // Needs at least one column. With four columns, index 9 falls in column 1 of row 2.
    int column = static_cast<int>(index % static_cast<std::size_t>(layout_.columns));
    int row = static_cast<int>(index / static_cast<std::size_t>(layout_.columns));
    // Rounding after the multiplication keeps a fractional pitch from adding up its error: 204.5
    // puts column 3 at 614, not at 3 × 205 = 615.
    return {QPoint(badgeRoom + static_cast<int>(std::round(column * pitchX)), row * pitchY), card};
}

void CoverGrid::makeCard(std::size_t index) {
    GameItem* game = games_[index];
    if (!game) {
        return;
    }
    auto* card = new GameCard(game, this);
    clickable(card);
    // The handler keeps its own copy of the id and so never touches the game later.
    std::string id = game->id();
    connect(card, &GameCard::clicked, this, [this, id] { open_(id); });
    card->setCoverWidth(layout_.coverWidth);
    card->move(place(index).topLeft());
    // A child added to a parent already on screen stays hidden until shown.
    card->show();
    cards_[index] = card;
}

void CoverGrid::placeCards() {
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        if (cards_[index]) {
            cards_[index]->move(place(index).topLeft());
        }
    }
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void CoverGrid::makeVisibleCards() {
    // While hidden there is no visible area to fill; showEvent catches up.
    if (isVisible()) {
        makeCardsIn(visibleRegion().boundingRect());
    }
}

void CoverGrid::makeCardsIn(const QRect& area) {
    if (area.isEmpty()) {
        return;
    }
    // A row ahead in both directions, so scrolling finds its cards ready.
    int row = place(0).height();
    // With a card height of 300, an area from 400 to 1000 is widened to 100 to 1300.
    QRect wanted = area.adjusted(0, -row, 0, row);
    for (std::size_t index = 0; index < games_.size(); ++index) {
        if (!cards_[index] && place(index).intersects(wanted)) {
            makeCard(index);
        }
    }
}

void CoverGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    makeVisibleCards();
}

void CoverGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    makeVisibleCards();
}

void CoverGrid::paintEvent(QPaintEvent* event) {
    // Places exposed before any other hook made their cards.
    makeCardsIn(event->rect());
}

}  // namespace klt
