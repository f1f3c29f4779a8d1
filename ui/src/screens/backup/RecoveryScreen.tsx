// Shown in place of the application when the core found a database problem
// at start. The backup listing and restore actions of this screen arrive with
// the backup subsystem; until then it states the problem.
import type { StartupRecovery } from '../../api/records';

export function RecoveryScreen({ issue }: { issue: StartupRecovery }) {
  return (
    <main className="gate-page">
      <section className="gate-card" role="alert" data-testid="recovery-screen">
        <h1>KORVA ERP detected a database problem.</h1>
        <p>
          {issue.message}
          {issue.company_name ? ` Affected company: ${issue.company_name}.` : ''}
        </p>
        {!issue.audit_available && <p className="error">AUDIT UNAVAILABLE — MASTER DB FAILURE</p>}
      </section>
    </main>
  );
}
