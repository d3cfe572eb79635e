#pragma once

// The tax settings screen (screen key "Settings_Tax"), the main form's "General Setting": on the
// page "Firm Setting" the firm texts of SetupData, the three tax percentages, the VAT number, the
// compliance and customer-tax-number switches, the national address and the identity number; on
// "Vouchers settings" the ten voucher footers; on "Menue" the style (shown, not chosen here) and
// the program's skin, which changes at once.
//
// Opening reads the Settings rows again (LoadAllSettings) and the footers from the server
// (LoadVoucherFooters), then builds the window on what they hold. Ok
// checks the percentages (a text that is no number from 0 to 100 is refused with a message and
// nothing is saved), then saves in the order of RunTaxSettingsSave and closes; a failed save is
// shown and the window stays open with what was typed. Cancel closes without saving.

#include "core/Money.h"

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class Tx11CheckBox;
class Tx11Edit;
class Tx11Form;
class Tx11PageControl;
class Tx11TabSheet;

class TSettingstax : public QWidget
{
    Q_OBJECT

public:
    // Shows SetupData and FirmInfo.
    explicit TSettingstax(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }
    Tx11PageControl *Pages() const { return m_pages; }

    void OkClick();
    void CancelClick();

private:
    Tx11TabSheet *buildFirmPage();
    Tx11TabSheet *buildMenuPage();
    void showValues();
    void previewLayout();
    void skinChosen(const QString &name);
    bool checkInput();
    void storeAppearance();
    void storeSetupValues();
    bool saveAllSettings();

    Tx11Form *m_fx = nullptr;
    Tx11PageControl *m_pages = nullptr;
    QList<Tx11Edit *> m_firmEdits;
    QList<Tx11Edit *> m_percentEdits;
    QList<Tx11Edit *> m_invoiceEdits;
    QList<Tx11Edit *> m_footers;
    Tx11CheckBox *m_compliance = nullptr;
    Tx11CheckBox *m_customerTaxNo = nullptr;
    QComboBox *m_styles = nullptr;
    QLabel *m_stylePanel = nullptr;
    QComboBox *m_skins = nullptr;
    QString m_skinName; // the skin in use, or the one chosen here
    QList<Money> m_percents; // the percentages checkInput read
};

// "Open" right on Settings_Tax (refused: nothing opens and nothing is said), then the settings and
// the footers are read and the window shows them. A failure to read the footers is shown and
// opens nothing.
void ShowSettingsTax();
