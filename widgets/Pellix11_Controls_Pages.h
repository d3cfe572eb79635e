#pragma once

// The bilingual containers (see widgets/Pellix11_Controls.h): the group box, the tab sheet and the
// page control of tab sheets.

#include "widgets/Pellix11_Controls_Pairs.h"

#include <QGroupBox>
#include <QString>
#include <QTabWidget>

// ---------------------------------------------------------------------------------------------
// Group box and pages
// ---------------------------------------------------------------------------------------------

// A group box; its title is the caption. The mixed orders act as left-to-right.
class Tx11GroupBox : public QGroupBox, public TxBiPairControl
{
    Q_OBJECT

public:
    explicit Tx11GroupBox(QWidget *parent = nullptr);

protected:
    void ShowCaption(const QString &caption) override { setTitle(caption); }
    void changeEvent(QEvent *event) override;
};

// A page of a Tx11PageControl; its caption is its tab's text. Default font "Microsoft Sans
// Serif" 8 pt.
class Tx11TabSheet : public QWidget, public TxBiPairControl
{
    Q_OBJECT

public:
    explicit Tx11TabSheet(QWidget *parent = nullptr);

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { ShowCaption(caption); }

protected:
    void ShowCaption(const QString &caption) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_caption;
};

// A tab widget whose pages are Tx11TabSheets.
class Tx11PageControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit Tx11PageControl(QWidget *parent = nullptr);

    // Appends the page with its caption as the tab's text; returns its index.
    int AddPage(Tx11TabSheet *page);
    // nullptr when the index is out of range or the page is not a Tx11TabSheet.
    Tx11TabSheet *Page(int index) const;
    Tx11TabSheet *ActivePage() const;
};
