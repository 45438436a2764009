#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QScrollArea;

namespace klt {

class AppModel;
class CircleToolbarButton;
class CoverGrid;
class MemoryBanner;

// The library page: the toolbar (settings, Steam, catalog refresh), the
// header, the catalog error line, the memory banner and the cover grid, all
// following the model. The grid's geometry follows the page's size.
class LibraryGrid : public QWidget {
    Q_OBJECT
public:
    LibraryGrid(AppModel* model, std::function<void(const std::string& id)> open, std::function<void()> openSettings,
                QWidget* parent = nullptr);

    CoverGrid* grid() const { return grid_; }
    QLabel* errorLine() const { return errorText_; }
    MemoryBanner* banner() const { return banner_; }
    CircleToolbarButton* settingsButton() const { return settings_; }
    CircleToolbarButton* steamButton() const { return steam_; }
    CircleToolbarButton* refreshButton() const { return refresh_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* toolbar(std::function<void()> openSettings);
    QWidget* header();
    QWidget* errorRow();
    void refreshCatalog();
    void showGames();
    void showCatalogError();
    void showMemoryWarnings();
    void showUpdating();

    AppModel* model_;
    QWidget* toolbar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    CoverGrid* grid_ = nullptr;
    QWidget* error_ = nullptr;
    QLabel* errorText_ = nullptr;
    MemoryBanner* banner_ = nullptr;
    CircleToolbarButton* settings_ = nullptr;
    CircleToolbarButton* steam_ = nullptr;
    CircleToolbarButton* refresh_ = nullptr;
};

}  // namespace klt
