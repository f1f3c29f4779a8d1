// The fixed parts of the Help & Support screen: the form's limits, the
// categories offered until the core answers, how statuses and sizes read,
// and the draft kept between visits.
import type { NewAttachmentInput } from '../../api/records';

export const MAX_ATTACHMENTS = 5;
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;
export const ALLOWED_EXTENSIONS = ['png', 'jpg', 'jpeg', 'pdf', 'txt', 'log'];
export const DRAFT_KEY = 'korva.support-issue-draft.v1';

export const BUILT_IN_CATEGORIES = [
  'Accounting / Voucher',
  'Import / Export',
  'Amazon MTR',
  'Tally Migration',
  'Reports',
  'Backup / Restore',
  'Login / User Access',
  'Printing / PDF',
  'Performance',
  'Other',
];

const ticketStatusLabels: Record<string, string> = {
  OPEN: 'Open',
  PENDING: 'Pending',
  RESOLVED: 'Resolved',
  CLOSED: 'Closed',
  PENDING_SUBMISSION: 'Pending Submission',
  FAILED_SUBMISSION: 'Failed Submission',
};

// A status as the user reads it; one not in the table unchanged.
export function ticketStatusLabel(status: string): string {
  return Object.hasOwn(ticketStatusLabels, status) ? ticketStatusLabels[status] : status;
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

export interface Draft {
  category: string;
  subject: string;
  description: string;
}

// The stored draft; none when missing or unreadable.
export function readDraft(): Draft | null {
  try {
    const text = localStorage.getItem(DRAFT_KEY);
    if (!text) return null;
    const d = JSON.parse(text) as Partial<Draft>;
    const str = (v: unknown) => (typeof v === 'string' ? v : '');
    return { category: str(d.category), subject: str(d.subject), description: str(d.description) };
  } catch {
    return null;
  }
}

export function saveDraft(draft: Draft): void {
  try {
    localStorage.setItem(DRAFT_KEY, JSON.stringify(draft));
  } catch {
    // a full or refused storage only loses the draft
  }
}

export function removeDraft(): void {
  try {
    localStorage.removeItem(DRAFT_KEY);
  } catch {
    // as above
  }
}

// The extension the form judges a file by: after the name's last ".", in
// lower case; none without a ".".
export function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? null : name.slice(dot + 1).toLowerCase();
}

export interface PickedFile {
  attachment: NewAttachmentInput;
  size: number;
}
