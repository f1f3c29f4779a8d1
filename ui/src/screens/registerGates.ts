// Registers the pages the start-up gates show (first run, login, unlock,
// recovery). The page's root imports this module, and only this, before its
// first render: the rest of the screens register with the application part.
import { registerGatePages } from '../shell/gates/gatePages';
import { RecoveryScreen } from './backup/RecoveryScreen';
import { FirstRunWizard } from './users/FirstRunWizard';
import { LoginScreen } from './users/LoginScreen';
import { UnlockScreen } from './users/UnlockScreen';

registerGatePages({ FirstRun: FirstRunWizard, Login: LoginScreen, Unlock: UnlockScreen, Recovery: RecoveryScreen });
