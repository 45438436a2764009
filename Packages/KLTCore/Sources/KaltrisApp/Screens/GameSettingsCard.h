#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace klt {

class GameItem;

// The content of the "Einstellungen" card: graphics profile and display
// preset pickers, the main display's size, and the two switches, bound both
// ways to the game's settings. Disabled while the game is busy.
class GameSettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit GameSettingsCard(GameItem& game, QWidget* parent = nullptr);

    // Shows the game's current values; the main display is asked anew.
    void refresh();

    QComboBox* profilePicker() const { return profiles_; }
    QComboBox* presetPicker() const { return presets_; }
    QLabel* displayLine() const { return display_; }
    QCheckBox* hudSwitch() const { return hud_; }
    QCheckBox* experimentalSwitch() const { return experimental_; }

private:
    QPointer<GameItem> game_;
    QComboBox* profiles_ = nullptr;
    QComboBox* presets_ = nullptr;
    QLabel* display_ = nullptr;
    QCheckBox* hud_ = nullptr;
    QCheckBox* experimental_ = nullptr;
};

}  // namespace klt
