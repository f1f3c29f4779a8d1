// A dialog over the dimmed window. It opens with the focus in its first field
// (else its first button), so typing and Escape reach it at once. Escape or a
// press outside the card closes it; so does Escape while the focus has fallen
// back to the page (a button disabled under it while it works). Closed, it
// gives the focus back to what held it before, where that is still on the
// page and nothing else has taken the focus meanwhile.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { focusFirstField } from './forms/focusFirstField';

export function Modal({ label, onClose, children, wide = false }: { label: string; onClose: () => void; children: ReactNode; wide?: boolean }) {
  const card = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  // Read as the dialog is first drawn: a field of it that takes the focus
  // by itself does so before any effect runs.
  const [before] = useState(() => document.activeElement);

  useEffect(() => {
    focusFirstField(card.current);
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      const active = document.activeElement;
      if (active === null || active === document.body) close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      const now = document.activeElement;
      const lost = now === null || now === document.body || !now.isConnected || card.current?.contains(now);
      if (lost && before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  return (
    <div
      className="overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={card}
        tabIndex={-1}
        className={`modal-card${wide ? ' wide' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.stopPropagation();
            onClose();
          }
        }}
      >
        {children}
      </div>
    </div>
  );
}
