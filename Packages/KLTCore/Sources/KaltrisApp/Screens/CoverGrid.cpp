#include "KaltrisApp/Screens/CoverGrid.h"

#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Screens/Clickable.h"
#include "KaltrisApp/Screens/GameCard.h"

#include <QHash>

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
    for (GameCard* card : cards_) {
        existing.insert(card->game(), card);
    }
    QList<GameCard*> cards;
    cards.reserve(games.size());
    for (GameItem* game : games) {
        GameCard* card = existing.take(game);
        if (!card) {
            card = new GameCard(game, this);
            clickable(card);
            std::string id = game->id();
            connect(card, &GameCard::clicked, this, [this, id] { open_(id); });
            card->setCoverWidth(layout_.coverWidth);
            card->show();
        }
        cards.push_back(card);
    }
    for (GameCard* dropped : existing) {
        delete dropped;
    }
    cards_ = cards;
    placeCards();
}

void CoverGrid::setCoverLayout(const CoverLayout& layout) {
    if (layout == layout_) {
        return;
    }
    layout_ = layout;
    for (GameCard* card : cards_) {
        card->setCoverWidth(layout_.coverWidth);
    }
    placeCards();
}

QSize CoverGrid::sizeHint() const {
    if (cards_.isEmpty()) {
        return {0, 0};
    }
    QSize card = cards_.front()->sizeHint();
    int rows = static_cast<int>((cards_.size() + layout_.columns - 1) / layout_.columns);
    int columns = std::min<int>(layout_.columns, static_cast<int>(cards_.size()));
    // Each card carries its own margin for growth and shadow around the cover.
    int pitchX = card.width() - 2 * GameCard::margin + gap;
    int pitchY = card.height() - 2 * GameCard::margin + gap;
    return {columns * pitchX - gap + 2 * GameCard::margin, rows * pitchY - gap + 2 * GameCard::margin};
}

void CoverGrid::placeCards() {
    if (!cards_.isEmpty()) {
        QSize card = cards_.front()->sizeHint();
        double pitchX = layout_.coverWidth + gap;
        int pitchY = card.height() - 2 * GameCard::margin + gap;
        for (qsizetype index = 0; index < cards_.size(); ++index) {
            int column = static_cast<int>(index % layout_.columns);
            int row = static_cast<int>(index / layout_.columns);
            cards_[index]->move(static_cast<int>(std::round(column * pitchX)), row * pitchY);
        }
    }
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

}  // namespace klt
