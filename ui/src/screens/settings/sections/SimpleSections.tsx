// The sections that only read what the page already holds (the active
// company, the session) and lead to other screens.
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { useSession } from '../../../shell/contexts/SessionContext';
import { screenEntryById } from '../../../shell/navigation/screenRegistry';
import { SettingsCard, SettingsLinkRow, SettingsRow, type Navigate } from '../SettingsParts';

const orNotSet = (value: string | null | undefined) => (value ? value : 'Not set');

export function BusinessProfileSettings({ onNavigate }: { onNavigate: Navigate }) {
  const { activeCompany } = useAppData();
  const profile = screenEntryById('business-profile');
  return (
    <SettingsCard title="Business Profile">
      {!activeCompany ? (
        <p className="muted">Select a company first.</p>
      ) : (
        <>
          <SettingsRow title={`Name: ${activeCompany.name}`} />
          <SettingsRow title={`GSTIN: ${orNotSet(activeCompany.gstin)}`} />
          <SettingsRow title={`State: ${orNotSet(activeCompany.state)}`} />
          <SettingsRow title={`Books Beginning: ${orNotSet(activeCompany.books_beginning_date)}`} />
          <div className="settings-save">
            <button type="button" disabled={!profile} onClick={() => profile && onNavigate(profile)}>
              Edit Business Profile
            </button>
          </div>
        </>
      )}
    </SettingsCard>
  );
}

export function PartiesSettings({ onNavigate }: { onNavigate: Navigate }) {
  return (
    <SettingsCard title="Parties">
      <p className="muted small">Per-party details (price list, credit limit, shipping address) are set on each party — see Parties.</p>
      <SettingsLinkRow title="Parties" description="Customers and suppliers." targetId="parties" onNavigate={onNavigate} />
      <SettingsLinkRow title="Price Lists" description="Manage price lists and assign them to customers." targetId="price-lists" onNavigate={onNavigate} />
    </SettingsCard>
  );
}

export function UsersPermissionsSettings({ onNavigate }: { onNavigate: Navigate }) {
  const { session } = useSession();
  const role = session?.logged_in ? session.user?.role : undefined;
  const restricted = role !== undefined && role !== 'OWNER' && role !== 'ADMIN';
  return (
    <SettingsCard title="Users & Permissions">
      {restricted ? (
        <p className="muted">Restricted — Owner or Admin access required to manage users and roles.</p>
      ) : (
        <>
          <SettingsLinkRow
            title="Users & Roles"
            description="Create users, set roles: Owner, Admin, Accountant, Operator, Viewer."
            targetId="users"
            onNavigate={onNavigate}
          />
          <SettingsLinkRow title="Audit Trail" description="Who changed what, and when." targetId="audit" onNavigate={onNavigate} />
        </>
      )}
    </SettingsCard>
  );
}
