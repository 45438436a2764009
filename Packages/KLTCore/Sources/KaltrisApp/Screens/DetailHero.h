#pragma once

#include "RecipeEngine/Recipe.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace klt {

class RemoteImage;

// The top of the game page, 380 high: the artwork, a shade into the page's
// colour, and the logo (else the title) with the subtitle.
class DetailHero : public QWidget {
    Q_OBJECT
public:
    explicit DetailHero(QWidget* parent = nullptr);

    void setRecipe(const Recipe& recipe, const QString& language);

    // The subtitle entry for the language, else the German one, else none.
    static std::optional<QString> subtitle(const Recipe& recipe, const QString& language);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* logoLabel() const { return logo_; }
    // Where the logo, else the title, begins within the hero.
    int textTop() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showLogo(const QImage& image);

    RemoteImage* artwork_ = nullptr;
    QWidget* shade_ = nullptr;
    QWidget* block_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    std::optional<QUrl> logoSource_;
};

}  // namespace klt
