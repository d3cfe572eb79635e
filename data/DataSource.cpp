/*
 * Passes the events of a data set on to the links attached to a source, and through a field link
 * to its handlers. The source condenses the data set's state and its own enabled flag into one
 * state, from which links derive whether they are active and editing. Handlers may remove links or
 * destroy the source in the middle of a call, so loops walk a copy of the list, and m_alive tells
 * a running method whether the source still exists.
 */
#include "data/DataSource.h"

namespace {

bool IsEditState(TDataSetState state)
{
    return state == dsEdit || state == dsInsert;
}

} // namespace

// ---- TDataSource ------------------------------------------------------------------------------

TDataSource::TDataSource(TDataSet *dataSet)
{
    Attach(dataSet);
}

TDataSource::~TDataSource()
{
    *m_alive = false;
    if (m_dataSet)
        m_dataSet->RemoveObserver(this);
    m_dataSet = nullptr;
    m_state = dsInactive;
    // One at a time: a link's handler may destroy another link, which then leaves the list.
    while (!m_links.isEmpty()) {
        TDataLink *link = m_links.takeFirst();
        // Cleared before UpdateState, so the link sees itself as inactive and does not ask the
        // source being destroyed.
        link->m_source = nullptr;
        link->UpdateState();
    }
}

// Detaching first takes the links through the inactive state. Going directly from one open set to
// another would compare browse with browse, report nothing, and leave field links holding fields
// of the old set.
void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    Detach();
    Attach(dataSet);
}

void TDataSource::Attach(TDataSet *dataSet)
{
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AddObserver(this);
    UpdateState();
}

void TDataSource::Detach()
{
    if (!m_dataSet)
        return;
    m_dataSet->RemoveObserver(this);
    m_dataSet = nullptr;
    UpdateState();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    UpdateState();
}

TDataSetState TDataSource::State() const
{
    return m_enabled && m_dataSet ? m_dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    // State answers dsInactive when there is no data set, so the pointer is not null past this
    // test.
    if (m_autoEdit && State() == dsBrowse)
        m_dataSet->Edit();
}

bool TDataSource::FocusControl(TField *field)
{
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links) {
        if (m_links.contains(link) && link->FocusControl(field))
            return true;
    }
    return false;
}

void TDataSource::AddLink(TDataLink *link)
{
    // A link listed twice would be told of each event twice.
    if (!m_links.contains(link))
        m_links.append(link);
}

void TDataSource::RemoveLink(TDataLink *link)
{
    m_links.removeAll(link);
}

template <typename Fn>
void TDataSource::ForEachLink(Fn fn)
{
    // A link's handler may remove links, or destroy this source.
    const std::shared_ptr<bool> alive = m_alive;
    // A link added during the walk is not called this time. The test against m_links comes before
    // the pointer is used, since a removed link may already be destroyed.
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links) {
        if (!*alive)
            return;
        if (m_links.contains(link))
            fn(link);
    }
}

void TDataSource::UpdateState()
{
    const TDataSetState state = State();
    if (state == m_state)
        return;
    // Tells opening and closing apart from other moves: inactive to browse also raises
    // OnDataChange, browse to edit raises just OnStateChange.
    const bool activeChanged = (state == dsInactive) != (m_state == dsInactive);
    // Stored before anyone is told, so a nested call that finds the same state returns at once.
    m_state = state;
    const std::shared_ptr<bool> alive = m_alive;
    ForEachLink([](TDataLink *link) { link->UpdateState(); });
    if (!*alive)
        return;
    if (OnStateChange)
        OnStateChange(*this);
    if (*alive && activeChanged && OnDataChange)
        OnDataChange(*this, nullptr);
}

void TDataSource::DataChange(TField *field)
{
    if (OnDataChange)
        OnDataChange(*this, field);
}

// ---- What the data set tells the source -------------------------------------------------------

void TDataSource::ActiveChanged(TDataSet &)
{
    UpdateState();
}

void TDataSource::StateChanged(TDataSet &)
{
    UpdateState();
}

void TDataSource::DataSetChanged(TDataSet &)
{
    if (State() == dsInactive)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    ForEachLink([](TDataLink *link) { link->DataSetChanged(); });
    if (*alive)
        DataChange(nullptr);
}

void TDataSource::RecordChanged(TDataSet &, TField *field)
{
    if (State() == dsInactive)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    // Goes through NotifyRecordChanged, so a link that is writing its own value does not get the
    // change back.
    ForEachLink([field](TDataLink *link) { link->NotifyRecordChanged(field); });
    if (*alive)
        DataChange(field);
}

void TDataSource::Scrolled(TDataSet &, int distance)
{
    if (State() == dsInactive)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    ForEachLink([distance](TDataLink *link) { link->DataSetScrolled(distance); });
    if (*alive)
        DataChange(nullptr);
}

void TDataSource::LayoutChanged(TDataSet &)
{
    if (State() == dsInactive)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    ForEachLink([](TDataLink *link) { link->LayoutChanged(); });
    if (*alive)
        DataChange(nullptr);
}

void TDataSource::UpdateRecord(TDataSet &)
{
    if (State() == dsInactive)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    ForEachLink([](TDataLink *link) { link->UpdateRecord(); });
    if (*alive && OnUpdateData)
        OnUpdateData(*this);
}

void TDataSource::DataSetDestroyed(TDataSet &dataSet)
{
    if (&dataSet != m_dataSet)
        return;
    m_dataSet->RemoveObserver(this);
    // Cleared before UpdateState, which would otherwise ask the data set being destroyed for its
    // state.
    m_dataSet = nullptr;
    UpdateState();
}

// ---- TDataLink --------------------------------------------------------------------------------

TDataLink::~TDataLink()
{
    if (m_source)
        m_source->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    if (m_source) {
        m_source->RemoveLink(this);
        m_source = nullptr;
        UpdateState();
    }
    m_source = source;
    if (m_source) {
        m_source->AddLink(this);
        UpdateState();
    }
}

TDataSet *TDataLink::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    UpdateState();
}

// The result is not decided here: m_editing changes when the new state comes back through
// UpdateState. It stays false if the data set did not enter edit mode or CanEdit refuses.
bool TDataLink::Edit()
{
    if (!m_readOnly && m_source)
        m_source->Edit();
    return m_editing;
}

void TDataLink::UpdateState()
{
    const TDataSetState state = m_source ? m_source->State() : dsInactive;
    const bool active = state != dsInactive;
    if (active != m_active) {
        // Stored before ActiveChanged, because TFieldDataLink's handler can call UpdateState again
        // through UpdateField. The nested call then finds no change of activity and goes on to the
        // editing flag.
        m_active = active;
        ActiveChanged();
    }
    // Worked out after ActiveChanged, which may have changed what CanEdit answers.
    const bool editing = m_active && IsEditState(m_source ? m_source->State() : dsInactive) && CanEdit();
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

void TDataLink::UpdateRecord()
{
    // The destructor resets the flag even when UpdateData throws; left set, it would silence later
    // record changes for this link.
    struct Updating
    {
        bool &flag;
        explicit Updating(bool &f) : flag(f) { flag = true; }
        ~Updating() { flag = false; }
    } updating(m_updating);
    UpdateData();
}

void TDataLink::NotifyRecordChanged(TField *field)
{
    if (!m_updating)
        RecordChanged(field);
}

// ---- TFieldDataLink ---------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    UpdateField();
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && m_field && m_field->CanModify();
}

bool TFieldDataLink::Edit()
{
    if (CanModify())
        TDataLink::Edit();
    return Editing();
}

// Looks the field up by name, and just while the link is active, so closing the data set turns the
// pointer to null. When the field does change, the editing flag is worked out again, as it may
// depend on the field, and the handlers are told to reload.
void TFieldDataLink::UpdateField()
{
    TDataSet *dataSet = DataSet();
    TField *field = Active() && dataSet && !m_fieldName.isEmpty() ? dataSet->FindField(m_fieldName) : nullptr;
    if (field == m_field)
        return;
    m_field = field;
    UpdateState();
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange(*this);
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField *field)
{
    // A null field stands for the whole record and is passed on; a change to some other field does
    // not concern this link.
    if (field && field != m_field)
        return;
    if (OnDataChange)
        OnDataChange(*this);
    // Reset after the handler, so a modified mark set while it loads the new value does not count
    // as user input.
    m_modified = false;
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange(*this);
}

void TFieldDataLink::UpdateData()
{
    // Without a pending change nothing is written back. If OnUpdateData throws, the flag stays set
    // and the change is still pending for the next attempt.
    if (!m_modified)
        return;
    if (m_field && OnUpdateData)
        OnUpdateData(*this);
    m_modified = false;
}
