#pragma once

#include "KaltrisApp/Screens/CoverLayout.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <string>

namespace klt {

class GameCard;
class GameItem;

// The cards of the library, one per game in list order, `columns` columns of
// `coverWidth` with 24 points between columns and rows, leading-aligned.
// A click on a card calls `open` with the game's id.
class CoverGrid : public QWidget {
    Q_OBJECT
public:
    CoverGrid(std::function<void(const std::string& id)> open, QWidget* parent = nullptr);

    // Keeps the cards of games still listed, makes cards for new ones.
    void setGames(const QList<GameItem*>& games);
    void setCoverLayout(const CoverLayout& layout);

    const QList<GameCard*>& cards() const { return cards_; }

    QSize sizeHint() const override;

private:
    void placeCards();

    std::function<void(const std::string&)> open_;
    QList<GameCard*> cards_;
    CoverLayout layout_;
};

}  // namespace klt
