#pragma once

// The date-range dialog: a start and an end date (date integers), both today when it opens,
// each changed through the calendar ("..." beside its edit). Ok gives the range back when the
// start is not after the end; a start after the end is refused with a message and the dialog
// stays open with both dates as they were picked.

#include <QDialog>

#include <functional>

class Tx11BitBtn;
class Tx11EditButton;
class Tx11Form;

class TAskForRangeF : public QDialog
{
    Q_OBJECT

public:
    // The numbers of the form's texts.
    enum Text {
        TextStartAfterEnd = 1, // "The start date is after the end date."
    };

    explicit TAskForRangeF(QWidget *parent = nullptr);

    int StartDate() const { return m_startDate; }
    int EndDate() const { return m_endDate; }
    // Sets a date and shows it in its edit.
    void SetStartDate(int dateInt);
    void SetEndDate(int dateInt);

    Tx11EditButton *FromEdit() const { return m_from; }
    Tx11EditButton *ToEdit() const { return m_to; }
    Tx11BitBtn *OkButton() const { return m_ok; }
    Tx11BitBtn *CancelButton() const { return m_cancel; }
    Tx11Form *Fx() const { return m_fx; }

public Q_SLOTS:
    // Ok: closes with Accepted when the range is ordered, else shows the refusal.
    void OkClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FxBeforeOpen();
    // The calendar on the date of the edit the button belongs to.
    void PickFor(Tx11EditButton *edit);

    int m_startDate = 0;
    int m_endDate = 0;
    Tx11EditButton *m_from = nullptr;
    Tx11EditButton *m_to = nullptr;
    Tx11BitBtn *m_ok = nullptr;
    Tx11BitBtn *m_cancel = nullptr;
    Tx11Form *m_fx = nullptr;
};

// A read-only date edit with its "..." button, named, as the range dialog and the user log show
// their bounds; the button runs pick with the edit.
Tx11EditButton *NewDateEdit(QWidget *parent, const char *name, std::function<void(Tx11EditButton *)> pick);

// Shows the dialog modally; on Ok stores its two dates in the arguments and returns true,
// otherwise returns false and leaves them as they were.
bool AskDateRange(int &startDate, int &endDate);
