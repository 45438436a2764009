#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace klt {

class AppModel;
class ConfirmationDialog;

// The settings window's content: the places where game files can live (this
// computer's disk and the one external library) with their free space, and
// adding or removing the external library.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);

    // Reads the rows anew from the model's last measurement of the locations.
    void rebuild();
    void fitHeight();

    // For tests: the add button (null while a library is registered), the
    // "Entfernen" button of each library row, the open alert.
    QPushButton* addButton() const { return add_; }
    const QList<QPushButton*>& removeButtons() const { return remove_; }
    ConfirmationDialog* alert() const;
    QWidget* rows() const { return rows_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseFolder();
    void removeLibrary(const std::string& id);
    void showError(const QString& message);

    QPointer<AppModel> model_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QPushButton* add_ = nullptr;
    QList<QPushButton*> remove_;
    QPointer<ConfirmationDialog> alert_;
};

}  // namespace klt
