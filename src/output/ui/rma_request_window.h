#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The return request window: the customer's details and a tree of the button loggers that
// have a history file; clicking a serial number makes that logger's return request PDF.
namespace kalvix::output {

class RmaRequestWindow : public QDialog {
    Q_OBJECT
public:
    explicit RmaRequestWindow(QWidget* parent = nullptr);

    static void showModal(QWidget* parent);
    // The folder the history files are searched in; the program's history folder when unset.
    static void setHistoryFolder(std::function<QString()> folder);
    // The user locale's country name in English; the system locale's when unset.
    static void setLocaleCountry(std::function<QString()> country);

    QLineEdit* contactBox() const { return m_contact; }
    QLineEdit* phoneBox() const { return m_phone; }
    QLineEdit* emailBox() const { return m_email; }
    QLineEdit* addressBox() const { return m_address; }
    QComboBox* countryList() const { return m_country; }
    QTreeWidget* deviceTree() const { return m_tree; }
    QPushButton* makeButton() const { return m_make; }
    // What the start-up timer does: the device tree and the country list (tests call it).
    void load();
    void deviceClicked(QTreeWidgetItem* item);

private:
    void scan();
    void checkEmailBox();

    QLineEdit* m_contact = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_country = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_make = nullptr;
    QTimer* m_timer = nullptr;
    bool m_loaded = false;
};

} // namespace kalvix::output
