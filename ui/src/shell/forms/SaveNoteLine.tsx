// Where a file just saved went, or why it was not saved: the line beside the
// buttons that save a report or a document. A cancelled save says nothing.
import { saveResultMessage, type SaveFileResult } from '../../api/fileTransfer';

export interface SaveNote {
  text: string;
  failed: boolean;
}

// `what` names the file in the message: "PDF saved to …".
export function saveNoteOf(result: SaveFileResult, what: string): SaveNote | null {
  const text = saveResultMessage(result, what);
  return text === null ? null : { text, failed: result.status === 'error' };
}

export function SaveNoteLine({ note }: { note: SaveNote | null }) {
  if (!note) return null;
  return note.failed ? (
    <p className="error" role="alert">
      {note.text}
    </p>
  ) : (
    <p className="muted" role="status">
      {note.text}
    </p>
  );
}
