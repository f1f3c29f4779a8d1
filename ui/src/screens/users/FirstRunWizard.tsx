// First run: the Owner account, then a company (new, or restored from a
// backup), then a review. The gate shows the wizard for the three set-up
// states and starts it where that state leaves off.
import { useState } from 'react';
import type { Company } from '../../api/records';
import { invoke } from '../../host/invoke';
import { useSession } from '../../shell/contexts/SessionContext';
import { todayIso } from '../../shell/format';
import { RestoreBackupDialog } from '../backup/RestoreBackupDialog';
import { CompanyStep } from './firstRun/CompanyStep';
import { newCompanyForm, type CompanyForm } from './firstRun/companyForm';
import { OwnerStep, type CreatedOwner } from './firstRun/OwnerStep';
import { RestoreCompanyStep } from './firstRun/RestoreCompanyStep';
import { ReviewStep } from './firstRun/ReviewStep';
import { LoginForm } from './LoginScreen';
import './users.css';

type Step = 'welcome' | 'owner' | 'company-choice' | 'company' | 'review' | 'restore-full' | 'restore' | 'complete' | 'restart-required';

const stages = ['Account', 'Company', 'Review'];
const stageOf: Record<Step, number> = {
  welcome: 0,
  owner: 0,
  'company-choice': 1,
  company: 1,
  'restore-full': 1,
  restore: 1,
  review: 2,
  complete: 2,
  'restart-required': 2,
};
// The steps that create or restore company data need a logged-in Owner.
const needsSession: ReadonlySet<Step> = new Set(['company-choice', 'company', 'restore-full', 'restore']);

export function firstStep(setupState: string): Step {
  if (setupState === 'SETUP_INCOMPLETE_OWNER') return 'owner';
  if (setupState === 'SETUP_INCOMPLETE_COMPANY') return 'company-choice';
  return 'welcome';
}

export interface FirstRunWizardProps {
  setupState: string;
  onSetupComplete: () => Promise<void> | void;
}

export function FirstRunWizard({ setupState, onSetupComplete }: FirstRunWizardProps) {
  const { session, refresh } = useSession();
  const [step, setStep] = useState<Step>(() => firstStep(setupState));
  const [owner, setOwner] = useState<CreatedOwner | null>(null);
  const [companyForm, setCompanyForm] = useState<CompanyForm>(() => newCompanyForm(todayIso()));
  const [company, setCompany] = useState<Company | null>(null);
  const [restoredName, setRestoredName] = useState<string | null>(null);
  const securing = setupState === 'SETUP_INCOMPLETE_OWNER';

  const ownerCreated = async (created: CreatedOwner) => {
    setOwner(created);
    if (securing) {
      setStep('complete');
      return;
    }
    // The core logged the new Owner in; the session says whether it worked.
    await refresh();
    setStep('company-choice');
  };

  const body = () => {
    // Users exist but nobody is logged in (for instance after a restart
    // before any company was made): the company can only be made by a
    // logged-in Owner, so sign in first rather than fail at the end.
    if (needsSession.has(step) && !session?.logged_in)
      return (
        <div>
          <p className="muted">Sign in with the Owner account to continue setting up.</p>
          <LoginForm onLoggedIn={refresh} />
        </div>
      );
    switch (step) {
      case 'welcome':
        return (
          <div>
            <h1>Welcome to KORVA ERP</h1>
            <p>Let’s set up your account and company to get started.</p>
            <ol className="welcome-list">
              <li>Owner Account</li>
              <li>Company Details</li>
              <li>Review</li>
            </ol>
            <div className="actions">
              <button type="button" className="primary" autoFocus onClick={() => setStep('owner')}>
                Get Started
              </button>
            </div>
          </div>
        );
      case 'owner':
        return <OwnerStep secureExisting={securing} onCreated={ownerCreated} />;
      case 'company-choice':
        return (
          <div>
            <h1>Set Up Your Company</h1>
            <div className="choice-cards">
              <button type="button" className="choice-card" onClick={() => setStep('company')}>
                <strong>Create New Company</strong>
              </button>
              <div className="choice-card">
                <strong>Restore Existing Backup</strong>
                <button type="button" onClick={() => setStep('restore-full')}>
                  Restore KORVA Backup
                </button>
              </div>
              <div className="choice-card">
                <strong>Restore Single Company Backup</strong>
                <button type="button" onClick={() => setStep('restore')}>
                  Restore from Backup
                </button>
              </div>
            </div>
          </div>
        );
      case 'company':
        return (
          <CompanyStep
            form={companyForm}
            onChange={setCompanyForm}
            owner={owner}
            created={company}
            onBack={() => setStep(company ? 'review' : 'company-choice')}
            onSaved={(saved) => {
              setCompany(saved);
              setStep('review');
            }}
          />
        );
      case 'review':
        return company ? (
          <ReviewStep owner={owner} company={company} form={companyForm} onBack={() => setStep('company')} onDone={() => setStep('complete')} />
        ) : null;
      case 'restore-full':
        return (
          <RestoreBackupDialog
            currentDataExists={false}
            onCancel={() => setStep('company-choice')}
            onRestored={() => setStep('restart-required')}
          />
        );
      case 'restore':
        return (
          <RestoreCompanyStep
            onBack={() => setStep('company-choice')}
            onRestored={(name) => {
              setRestoredName(name);
              setStep('complete');
            }}
          />
        );
      case 'complete':
        return (
          <div>
            <h1>{restoredName === null ? 'Setup Complete' : 'Backup Restored'}</h1>
            <p>{restoredName === null ? 'Your company is ready.' : `"${restoredName}" has been restored and is ready to use.`}</p>
            <div className="actions">
              <button type="button" className="primary" autoFocus onClick={() => void onSetupComplete()}>
                Continue
              </button>
            </div>
          </div>
        );
      case 'restart-required':
        return (
          <div>
            <h1>Backup Restored</h1>
            <p>KORVA ERP must restart to load the restored companies, financial years and settings.</p>
            <div className="actions">
              <button type="button" className="primary" onClick={() => void invoke('plugin:window|destroy').catch(() => {})}>
                Exit and Reopen KORVA ERP
              </button>
            </div>
          </div>
        );
    }
  };

  return (
    <main className="gate-page">
      <section className="gate-card wizard" aria-label="First-run set-up">
        <ol className="wizard-progress">
          {stages.map((label, i) => (
            <li key={label} className={i <= stageOf[step] ? 'active' : undefined}>
              {label}
            </li>
          ))}
        </ol>
        {body()}
      </section>
    </main>
  );
}
