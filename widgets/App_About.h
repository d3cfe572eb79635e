#pragma once

// The about box both programs show from their menus: the product's name and a version text.

#include <QDialog>
#include <QString>

class QKeyEvent;
class QLabel;
class QPushButton;

class TAppAbout : public QDialog
{
    Q_OBJECT

public:
    // The texts are in the language of the reading order at creation.
    explicit TAppAbout(const QString &version, QWidget *parent = nullptr);

    // A box that frees itself when it is closed; the caller shows it modally.
    static TAppAbout *CreateWithVersion(const QString &version);

    // Creates the box and shows it modally; it is gone when this returns.
    static void ShowAbout(const QString &version);

    const QString &Version() const { return m_version; }

protected:
    // Esc without Shift, Ctrl or Alt closes the box.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_version;
};
