#pragma once

#include "KaltrisApp/Screens/ElidingLabel.h"
#include "KaltrisApp/Screens/StatusBadge.h"

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace klt {

class GameItem;
class RemoteImage;

// One game of the library grid: its 2:3 cover with the status badge in the
// top right corner, the title (two lines reserved) and the store line. It
// follows the item's changes, and grows slightly with a brighter rim and a
// deeper shadow while the pointer is over it. A click is the button's.
class GameCard : public QAbstractButton {
    Q_OBJECT
public:
    // Room around the cover for its growth and shadow, on every side.
    static constexpr int margin = 10;

    explicit GameCard(GameItem* game, QWidget* parent = nullptr);
    ~GameCard() override;

    GameItem* game() const;
    void setCoverWidth(double width);
    double coverWidth() const { return coverWidth_; }

    StatusBadge* badge() const { return badge_; }
    RemoteImage* cover() const { return cover_; }
    ElidingLabel* titleLabel() const { return title_; }
    ElidingLabel* storeLabel() const { return store_; }

    QSize sizeHint() const override;
    // The size of every card with covers of this width.
    static QSize sizeFor(double coverWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showRecipe();
    void showBadge();
    void showStoreLine();
    void placeChildren();
    void placeBadge();
    void setHovering(bool hovering);

    QPointer<GameItem> game_;
    double coverWidth_ = 130;
    double hover_ = 0;  // 0 at rest, 1 fully hovered
    RemoteImage* cover_ = nullptr;
    QPointer<StatusBadge> badge_;
    ElidingLabel* title_ = nullptr;
    ElidingLabel* store_ = nullptr;
    QVariantAnimation* hoverAnimation_ = nullptr;
};

}  // namespace klt
