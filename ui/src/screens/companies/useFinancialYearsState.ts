// What the financial-years screen holds while the user types: the new-year
// form (open or not, its dates and the current-year choice) and the lock
// date being edited, with whether it has been saved since. A stored lock
// date that arrives after the user has begun typing must not wipe what they
// typed; a new company starts afresh.
import { useRef, useState } from 'react';

export function useFinancialYearsState() {
  const [formOpen, setFormOpen] = useState(false);
  const [start, setStart] = useState('');
  const [end, setEnd] = useState('');
  const [setCurrent, setSetCurrent] = useState(true);

  const [lockDate, setLockDate] = useState('');
  const [saved, setSaved] = useState(false);
  const lockEdited = useRef(false);

  const editLockDate = (iso: string) => {
    lockEdited.current = true;
    setLockDate(iso);
    setSaved(false);
  };
  // The stored date, unless the user has begun typing.
  const takeStoredLockDate = (iso: string) => {
    if (lockEdited.current) return;
    setLockDate(iso);
    setSaved(false);
  };
  const forgetLockEdit = () => {
    lockEdited.current = false;
  };

  // After a year was created the form closes empty.
  const finishForm = () => {
    setStart('');
    setEnd('');
    setFormOpen(false);
  };

  return {
    formOpen,
    toggleForm: () => setFormOpen(!formOpen),
    finishForm,
    start,
    setStart,
    end,
    setEnd,
    setCurrent,
    setSetCurrent,
    lockDate,
    editLockDate,
    takeStoredLockDate,
    forgetLockEdit,
    saved,
    setSaved,
  };
}

export type FinancialYearsState = ReturnType<typeof useFinancialYearsState>;
