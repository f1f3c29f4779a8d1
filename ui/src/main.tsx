import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { claimLaunchCode, launchToken } from './host/invoke';
import './index.css';

// A page that KORVA ERP did not open (no launch secret) cannot reach the core
// at all; say so instead of reporting every refused call as a data problem.
function Page() {
  if (!launchToken())
    return (
      <main className="gate-page">
        <p className="error">This page was not opened by KORVA ERP. Open the address it printed at start.</p>
      </main>
    );
  return <App />;
}

void claimLaunchCode().then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Page />
    </StrictMode>,
  ),
);
