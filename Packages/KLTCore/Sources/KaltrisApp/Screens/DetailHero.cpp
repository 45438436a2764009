/*
 * Stacks three children over the same area: the artwork, a gradient, and a text column with logo,
 * title and subtitle. `setRecipe` fills the texts, hands the artwork its source and requests the
 * logo; the title stays visible until `showLogo` receives a usable image and swaps the two.
 * `logoSource_` holds the address wanted last, which both avoids repeated requests and lets a late
 * answer for an earlier recipe be ignored.
 */
#include "KaltrisApp/Screens/DetailHero.h"

#include "KaltrisApp/Screens/AppStyle.h"
#include "KaltrisApp/Screens/CoverLoader.h"
#include "KaltrisApp/Screens/CoverSource.h"
#include "KaltrisApp/Screens/RemoteImage.h"
#include "KaltrisApp/Screens/TextStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace klt {

namespace {

constexpr int heroHeight = 380;

// The gradient from the middle of the hero down into the page's top colour.
class Shade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // At a height of 380 the gradient runs from 190 to 380 and reaches 70 % opacity at 285;
        // above 190 it stays clear. `clear` shares the colour of `top`, so only the opacity
        // changes on the way down.
        QLinearGradient gradient(0, height() / 2.0, 0, height());
        QColor top = AppStyle::top();
        QColor clear = top;
        clear.setAlphaF(0);
        QColor shaded = top;
        shaded.setAlphaF(0.7f);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.5, shaded);
        gradient.setColorAt(1, top);
        painter.fillRect(rect(), gradient);
    }
};

// The widget owns the effect and can hold only one, so a second call on the same widget replaces
// the first shadow.
void addShadow(QWidget* widget, double radius, double opacity) {
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(radius * 2);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
    widget->setGraphicsEffect(shadow);
}

}  // namespace

DetailHero::DetailHero(QWidget* parent) : QWidget(parent) {
    setFixedHeight(heroHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Creation order is stacking order: the shade lies over the artwork and the text block over
    // both.
    artwork_ = new RemoteImage(this);
    shade_ = new Shade(this);
    shade_->setAttribute(Qt::WA_TransparentForMouseEvents);
    block_ = new QWidget(this);
    auto* column = new QVBoxLayout(block_);
    column->setContentsMargins(48, 0, 48, 24);
    column->setSpacing(8);
    // Takes up the spare height, which keeps the texts at the bottom of the hero.
    column->addStretch(1);
    logo_ = new QLabel;
    logo_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    logo_->hide();
    addShadow(logo_, 12, 0.6);
    column->addWidget(logo_);
    title_ = TextStyle::label({}, TextStyle::LargeTitle);
    QFont font = title_->font();
    font.setPixelSize(48);
    font.setWeight(QFont::Black);
    title_->setFont(font);
    title_->setWordWrap(true);
    addShadow(title_, 10, 0.33);
    column->addWidget(title_);
    subtitle_ = TextStyle::label({}, TextStyle::Title3);
    QPalette palette = subtitle_->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.85f));
    subtitle_->setPalette(palette);
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);
}

std::optional<QString> DetailHero::subtitle(const Recipe& recipe, const QString& language) {
    if (!recipe.subtitle) {
        return std::nullopt;
    }
    // For "fr" with only a "de" entry the second pass returns the German text; an entry in neither
    // language gives none.
    for (const std::string& key : {language.toStdString(), std::string("de")}) {
        if (auto found = recipe.subtitle->find(key); found != recipe.subtitle->end()) {
            return QString::fromStdString(found->second);
        }
    }
    return std::nullopt;
}

void DetailHero::setRecipe(const Recipe& recipe, const QString& language) {
    QString title = QString::fromStdString(recipe.title);
    std::optional<QString> hero;
    std::optional<QString> logo;
    if (recipe.assets) {
        if (recipe.assets->hero) {
            hero = QString::fromStdString(*recipe.assets->hero);
        }
        if (recipe.assets->logo) {
            logo = QString::fromStdString(*recipe.assets->logo);
        }
    }
    artwork_->setSource(hero, title);
    title_->setText(title);
    std::optional<QString> sub = subtitle(recipe, language);
    subtitle_->setText(sub.value_or(QString()));
    // A hidden subtitle takes no room in the column, so the title or logo moves down.
    subtitle_->setVisible(sub.has_value());

    std::optional<QUrl> source = coverSource(logo);
    // The same address keeps the logo now shown, or the title if loading had failed, without a new
    // request. A first recipe without a logo also ends here, since `logoSource_` starts empty and
    // the constructor has hidden the logo.
    if (source == logoSource_) {
        return;
    }
    // Set before `load`, which may call back at once for a cached image; the check in the callback
    // would otherwise reject it.
    logoSource_ = source;
    // The title stands while the logo loads, and when it fails.
    logo_->hide();
    title_->show();
    if (source) {
        CoverLoader::instance()->load(*source, this, [this, wanted = *source](const QImage& image) {
            if (logoSource_ == wanted) {
                showLogo(image);
            }
        });
    }
}

void DetailHero::showLogo(const QImage& image) {
    if (image.isNull()) {
        return;
    }
    // Fits the logo into 360 × 130 without distortion: 1000 × 500 becomes 260 × 130, and smaller
    // images are enlarged.
    QPixmap pixmap = QPixmap::fromImage(image.scaled(360, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo_->setPixmap(pixmap);
    logo_->show();
    title_->hide();
}

int DetailHero::textTop() const {
    // Applies pending layout changes first; after a swap of title and logo the geometry could
    // still be the old one.
    block_->layout()->activate();
    // `isHidden` tells whether the logo itself was hidden, so it is right even before the hero is
    // on screen. `block_` starts at the hero's origin, so its coordinates are the hero's.
    return (logo_->isHidden() ? title_ : logo_)->geometry().top();
}

void DetailHero::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The three children are in no layout of the hero, so they follow its size only through these
    // calls.
    artwork_->setGeometry(rect());
    shade_->setGeometry(rect());
    block_->setGeometry(rect());
}

}  // namespace klt
