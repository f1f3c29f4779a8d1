// The list and actions the compliance document screens (e-Invoice, e-Way
// Bill) share: the company's documents, newest first, read a page at a time
// ("Load more" reads the next); a voucher to generate one for (the one the
// screen was opened for, if any); and the generate, refresh and cancel
// actions.
//
// One error line serves the list and every action; only the start of a
// generation clears it (and the success line). Every successful action
// reloads the list from its first page. The cancellation reason is asked with the browser's
// prompt and sent trimmed; a dismissed prompt or a blank answer does nothing.
import { useState, type FormEvent } from 'react';
import { usePagedList, type ListPage, type PageRequest } from '../../api/usePagedList';

// The core's calls for one kind of document. `list` reads one page of the
// documents; `generate` answers the success line to show.
export interface ComplianceDocumentCalls<D> {
  list: (companyId: string, page: PageRequest) => Promise<ListPage<D>>;
  generate: (companyId: string, voucherId: string) => Promise<string>;
  refresh: (companyId: string, id: string) => Promise<unknown>;
  cancel: (companyId: string, id: string, reason: string) => Promise<unknown>;
}

export function useComplianceDocuments<D extends { id: string }>(companyId: string | null, calls: ComplianceDocumentCalls<D>, initialVoucherId = '') {
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [voucherId, setVoucherId] = useState(initialVoucherId);
  const list = usePagedList(companyId ? (page) => calls.list(companyId, page) : null, [companyId], { onError: setError });
  const documents: D[] = list.rows;

  // The action, then the reload; a failure of either goes to the error line.
  const run = async (action: (companyId: string) => Promise<unknown>) => {
    if (companyId === null) return;
    try {
      await action(companyId);
      await list.reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const generate = async (event: FormEvent) => {
    event.preventDefault();
    if (voucherId === '') return;
    setError(null);
    setSuccess(null);
    await run(async (company) => {
      setSuccess(await calls.generate(company, voucherId));
      setVoucherId('');
    });
  };

  const refresh = (document: D) => run((company) => calls.refresh(company, document.id));

  const cancel = async (document: D) => {
    const reason = window.prompt('Cancellation reason (required):')?.trim() ?? '';
    if (reason === '') return;
    await run((company) => calls.cancel(company, document.id, reason));
  };

  return { documents, list, error, success, voucherId, setVoucherId, generate, refresh, cancel };
}
