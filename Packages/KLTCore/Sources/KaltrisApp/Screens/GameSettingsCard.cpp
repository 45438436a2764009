/*
 * Ties two pickers, a display line and two switches to one game item. A user's choice goes from
 * the widget's signal to the item's setter. The item's change signals all lead to refresh(), which
 * rewrites every widget from the item's current values. That return path must not count as user
 * input, so refresh() sets the widgets with their signals blocked.
 */
#include "KaltrisApp/Screens/GameSettingsCard.h"

#include "KaltrisApp/Model/GameItem.h"
#include "KaltrisApp/Screens/DetailCardRows.h"
#include "KaltrisApp/Screens/RecipeLanguage.h"
#include "KaltrisApp/Screens/TextStyle.h"
#include "RuntimeKit/Sessions/Displays.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace klt {

namespace {

// Fills a picker with (title, id) options and selects `current`, or nothing
// when no option has that id.
void fill(QComboBox* picker, const std::vector<std::pair<QString, QString>>& options, const QString& current) {
    // Clearing, adding and selecting each can change the current index, so listeners are kept out
    // until the function returns.
    QSignalBlocker blocker(picker);
    picker->clear();
    for (const auto& [title, id] : options) {
        picker->addItem(title, id);
    }
    // findData() gives -1 for an unknown id, and index -1 is the empty selection. Without this
    // call the first option added would stay selected.
    picker->setCurrentIndex(picker->findData(current));
}

}  // namespace

GameSettingsCard::GameSettingsCard(GameItem& game, QWidget* parent) : QWidget(parent), game_(&game) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* form = new QFormLayout;
    form->setSpacing(16);
    profiles_ = new QComboBox;
    presets_ = new QComboBox;
    for (auto [text, picker] :
         {std::pair{QStringLiteral("Grafik"), profiles_}, {QStringLiteral("Anzeige"), presets_}}) {
        QLabel* label = TextStyle::label(text, TextStyle::Body);
        // Level with its picker, which is taller than a line of text.
        label->setMinimumHeight(picker->sizeHint().height());
        form->addRow(label, picker);
    }
    column->addLayout(form);
    display_ = TextStyle::label({}, TextStyle::Callout, TextStyle::Secondary);
    display_->setWordWrap(true);
    column->addWidget(display_);
    hud_ = new QCheckBox(QStringLiteral("Metal-Leistungsanzeige (HUD)"));
    column->addWidget(hud_);
    experimental_ = new QCheckBox(QStringLiteral("Experimentelle Grafikprofile zeigen"));
    TextStyle::setTone(experimental_, TextStyle::Secondary);
    column->addWidget(experimental_);

    // activated comes only from the user, so refilling the picker never calls the setter. The
    // index is turned back into the id stored as item data, as the title is only for display.
    connect(profiles_, &QComboBox::activated, this, [this](int index) {
        if (game_) {
            game_->setGraphicsProfileID(profiles_->itemData(index).toString().toStdString());
        }
    });
    connect(presets_, &QComboBox::activated, this, [this](int index) {
        if (game_) {
            game_->setDisplayPresetID(presets_->itemData(index).toString().toStdString());
        }
    });
    // Unlike activated, toggled also fires when code changes the state, which is why refresh()
    // needs blockers around setChecked().
    connect(hud_, &QCheckBox::toggled, this, [this](bool on) {
        if (game_) {
            game_->setMetalHUD(on);
        }
    });
    connect(experimental_, &QCheckBox::toggled, this, [this](bool on) {
        if (game_) {
            game_->setShowExperimental(on);
        }
    });
    // One loop can hold these signals because they share one signature. The phase is among them
    // since it decides whether the card is enabled.
    for (auto signal :
         {&GameItem::recipeChanged, &GameItem::phaseChanged, &GameItem::graphicsProfileIDChanged,
          &GameItem::displayPresetIDChanged, &GameItem::metalHUDChanged, &GameItem::showExperimentalChanged}) {
        connect(&game, signal, this, &GameSettingsCard::refresh);
    }
    // The connections report only later changes, so the first values are filled in here.
    refresh();
}

void GameSettingsCard::refresh() {
    if (!game_) {
        return;
    }
    const Recipe& recipe = game_->recipe();
    QString language = recipeLanguage();
    std::vector<std::pair<QString, QString>> options;
    for (const Recipe::GraphicsProfile& profile : game_->selectableProfiles()) {
        options.emplace_back(DetailCardRows::localizedTitle(profile.title, profile.id, language),
                             QString::fromStdString(profile.id));
    }
    fill(profiles_, options, QString::fromStdString(game_->graphicsProfileID()));
    options.clear();
    for (const Recipe::DisplayPreset& preset : recipe.displayPresets) {
        options.emplace_back(DetailCardRows::localizedTitle(preset.title, preset.id, language),
                             QString::fromStdString(preset.id));
    }
    fill(presets_, options, QString::fromStdString(game_->displayPresetID()));

    // With no line to show, the label is hidden so that it takes no room in the column.
    std::optional<QString> line =
        DetailCardRows::displayLine(Displays::main(), recipe.displayPreset(game_->displayPresetID()));
    display_->setText(line.value_or(QString()));
    display_->setVisible(line.has_value());
    {
        // Without the blockers, setChecked() would send the value just read back to the item
        // through the toggled handlers.
        QSignalBlocker hudBlocker(hud_);
        hud_->setChecked(game_->metalHUD());
        QSignalBlocker experimentalBlocker(experimental_);
        experimental_->setChecked(game_->showExperimental());
    }
    // Disabling the card disables all its child widgets at once.
    setEnabled(!GamePhase::isBusy(game_->phase()));
}

}  // namespace klt
