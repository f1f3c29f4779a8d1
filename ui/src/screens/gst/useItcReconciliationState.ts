// What the ITC reconciliation screen's user has set: the source period, the
// file and its format, the tolerance, and the search and match status the
// records are read with.
import { useState } from 'react';
import type { ItcRecordFilter } from '../../api/records';

export const DEFAULT_SOURCE_PERIOD = '062026';

export const MATCH_STATUSES = ['EXACT_MATCH', 'PROBABLE_MATCH', 'VALUE_MISMATCH', 'DATE_MISMATCH', 'MISSING_IN_BOOKS', 'DUPLICATE'] as const;

// The tolerance as typed: a number, or 0 for text that is empty or no number.
// A fraction is kept, and the command refuses it.
export function parseTolerance(text: string): number {
  const value = Number(text);
  return text.trim() === '' || Number.isNaN(value) ? 0 : value;
}

// The core's filter for the screen's controls; a blank search or "All" does not filter.
export function recordFilter(search: string, status: string): ItcRecordFilter {
  return { search: search.trim() === '' ? null : search, match_status: status === '' ? null : status };
}

export type ItcFileFormat = 'JSON' | 'CSV';

export function useItcReconciliationState() {
  const [sourcePeriod, setSourcePeriod] = useState(DEFAULT_SOURCE_PERIOD);
  const [tolerance, setTolerance] = useState(0);
  const [format, setFormat] = useState<ItcFileFormat>('JSON');
  const [fileContent, setFileContent] = useState('');
  const [fileName, setFileName] = useState('');
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');

  // The file is read as text when it is chosen; the import sends that text.
  const chooseFile = (files: FileList | null) => {
    const file = files?.[0];
    if (!file) return;
    setFileName(file.name);
    const reader = new FileReader();
    reader.onload = () => setFileContent(typeof reader.result === 'string' ? reader.result : '');
    reader.readAsText(file, 'utf-8');
  };

  return {
    sourcePeriod,
    setSourcePeriod,
    tolerance,
    typeTolerance: (text: string) => setTolerance(parseTolerance(text)),
    format,
    setFormat,
    fileContent,
    fileName,
    chooseFile,
    search,
    setSearch,
    status,
    setStatus,
    filter: recordFilter(search, status),
  };
}

export type ItcReconciliationState = ReturnType<typeof useItcReconciliationState>;
