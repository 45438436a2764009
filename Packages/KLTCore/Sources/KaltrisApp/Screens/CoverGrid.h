#pragma once

#include "KaltrisApp/Screens/CoverLayout.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace klt {

class GameCard;
class GameItem;

// The cards of the library, one per game in list order, `columns` columns of
// `coverWidth` with 24 points between columns and rows, leading-aligned.
// A card is made when its place comes into view (or a row before), so a
// long list costs only the cards on screen. A click on a card calls `open`
// with the game's id.
class CoverGrid : public QWidget {
    Q_OBJECT
public:
    // Room left of the first column: a status badge wider than its cover
    // reaches out of it there, and badges belong to the grid, not the card.
    static constexpr int badgeRoom = 38;

    CoverGrid(std::function<void(const std::string& id)> open, QWidget* parent = nullptr);

    // Keeps the cards of games still listed.
    void setGames(const QList<GameItem*>& games);
    void setCoverLayout(const CoverLayout& layout);
    // Makes the cards whose places are in view; the scroll area calls it as it scrolls.
    void makeVisibleCards();

    // The cards made so far, in list order.
    QList<GameCard*> cards() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect place(std::size_t index) const;
    void makeCard(std::size_t index);
    void placeCards();
    void makeCardsIn(const QRect& area);

    std::function<void(const std::string&)> open_;
    std::vector<QPointer<GameItem>> games_;
    std::vector<GameCard*> cards_;  // null where no card is made yet
    CoverLayout layout_;
};

}  // namespace klt
