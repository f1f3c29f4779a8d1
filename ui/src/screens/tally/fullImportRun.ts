// One full-company import with its progress channel. The screen may be left
// while the core goes on importing: from then on nothing that arrives (a
// progress record, the result, an error) reaches the screen.
import { commandApi } from '../../api/commandApi.gen';
import type { FullTallyImportResult } from '../../api/records';
import { createChannel } from '../../host/events';
import { failureText, type ImportCall, type TallyImportProgress } from './tallyExchange';

export interface ImportRunHooks {
  stillOpen: () => boolean;
  onProgress: (progress: TallyImportProgress) => void;
  onDone: (result: FullTallyImportResult) => void;
  onFailed: (error: string) => void;
  // After onDone or onFailed, while the screen is open.
  onEnd: () => void;
}

function callImport(call: ImportCall, progress: number): Promise<FullTallyImportResult> {
  switch (call.command) {
    case 'import_full_tally_company_into_current_company':
      return commandApi.importFullTallyCompanyIntoCurrentCompany(call.companyId, call.masterXml, call.transactionsXml, progress);
    case 'import_full_tally_company_from_master_and_transactions':
      return commandApi.importFullTallyCompanyFromMasterAndTransactions(call.masterXml, call.transactionsXml, call.newCompanyName, progress);
    case 'import_full_tally_company_as_new_company':
      return commandApi.importFullTallyCompanyAsNewCompany(call.xml, call.newCompanyName, progress);
  }
}

export async function runFullImport(call: ImportCall, hooks: ImportRunHooks): Promise<void> {
  let channel: { id: number; close: () => void } | null = null;
  try {
    channel = await createChannel((message) => {
      if (hooks.stillOpen()) hooks.onProgress(message as TallyImportProgress);
    });
    const result = await callImport(call, channel.id);
    if (hooks.stillOpen()) hooks.onDone(result);
  } catch (e) {
    if (hooks.stillOpen()) hooks.onFailed(failureText(e));
  } finally {
    channel?.close();
    if (hooks.stillOpen()) hooks.onEnd();
  }
}
