// The point-of-sale screen: a counter sale by barcode. The cashier picks a
// customer, scans items into a cart, types each line's rate and completes the
// sale (Ctrl+Enter from anywhere), which posts one ordinary sales invoice dated
// with the machine's local date; the receipt shows what the core posted,
// GST and round-off included. The cart lives in memory only. The sale's
// problems show all at once beside their fields, the first one focused; a
// refusal of the core shows as one message above the form.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Ledger, SalesInvoiceResult } from '../../api/records';
import { CheckedControl, Field, useFieldErrors } from '../../shell/forms';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { useVoucherWorkspace } from '../../shell/contexts/VoucherContexts';
import { currentFinancialYear, formatDate, formatRupees, todayIso } from '../../shell/format';
import { UnsavedChangesDialog } from '../../shell/keys/UnsavedChangesDialog';
import { printWithTitle } from '../../print/printWithTitle';
import { useWindowKeys } from '../vouchers/kit/hooks';
import { isFormField, selectOnFocus } from '../vouchers/kit/keys';
import { localSource } from '../vouchers/dataSource';
import { MasterPicker, partyOption } from '../vouchers/kit/MasterPicker';
import { partyReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import { cartLineAmount, cartTotal, saleErrors, saleInput, saleLineKey, scanInto, type CartLine, type SaleField } from './posCart';
import './trade.css';

export function PosScreen({ onExit }: { onExit: () => void }) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const year = currentFinancialYear(financialYears);
  const [customerId, setCustomerId] = useState('');
  const [placeOfSupply, setPlaceOfSupply] = useState('');
  const [barcode, setBarcode] = useState('');
  const [cart, setCart] = useState<CartLine[]>([]);
  const [message, setMessage] = useState<string | null>(null);
  const [lastSale, setLastSale] = useState<SalesInvoiceResult | null>(null);
  const [posting, setPosting] = useState(false);
  const [asking, setAsking] = useState(false);
  // A second Ctrl+Enter arrives before the posting state renders: the ref decides.
  const postingNow = useRef(false);
  // The cart as last set, for a press that comes after a sale has posted but
  // before the emptied cart renders: that press must not post the sale again.
  const cartNow = useRef(cart);
  cartNow.current = cart;
  const barcodeRef = useRef<HTMLInputElement>(null);
  const fields = useFieldErrors<SaleField>();
  // A new message takes the focus.
  const [messageShown, setMessageShown] = useState(0);
  const messageRef = useRef<HTMLParagraphElement>(null);
  const say = (text: string) => {
    setMessage(text);
    setMessageShown((n) => n + 1);
  };

  useVoucherWorkspace(true);

  const customers = useMasterRecords<Ledger>(companyId ? partyReader(companyId, 'CUSTOMER', localSource, true) : null, [companyId], say);
  useEffect(() => {
    if (companyId) setPlaceOfSupply((p) => (p === '' ? (activeCompany?.state ?? '') : p));
  }, [companyId]);

  useEffect(() => {
    if (messageShown > 0) messageRef.current?.focus();
  }, [messageShown]);

  // The barcode field has the focus on opening and whenever the cart grows or shrinks.
  useEffect(() => {
    barcodeRef.current?.focus();
  }, [cart.length, companyId, year?.id]);

  const scan = async () => {
    const code = barcode.trim();
    if (!companyId || code === '') return;
    setMessage(null);
    try {
      const item = await commandApi.findItemByBarcode(companyId, code);
      if (item) {
        fields.clear('barcode');
        setCart((c) => scanInto(c, item));
      } else say(`No item found for barcode '${code}'`);
      setBarcode('');
    } catch (e) {
      say(String(e));
    }
  };

  const complete = async () => {
    if (!companyId || !year || postingNow.current) return;
    setMessage(null);
    const cart = cartNow.current;
    if (fields.show(saleErrors(customerId, cart))) return;
    postingNow.current = true;
    setPosting(true);
    try {
      const sale = await commandApi.createSalesInvoice(companyId, saleInput({ yearId: year.id, date: todayIso(), customerId, placeOfSupply, cart }), null);
      setLastSale(sale);
      cartNow.current = [];
      setCart([]);
    } catch (e) {
      say(String(e));
    } finally {
      postingNow.current = false;
      setPosting(false);
    }
  };

  const leave = () => (cart.length > 0 ? setAsking(true) : onExit());

  useWindowKeys(!asking, (event) => {
    if (event.isComposing) return;
    // Ctrl+Enter completes the sale from anywhere; Ctrl+A only outside the
    // fields, where it does not stand for selecting a field's text.
    const accept = event.key === 'Enter' || (event.key.toLowerCase() === 'a' && !isFormField(event.target));
    if (event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey && accept) {
      event.preventDefault();
      void complete();
    } else if (event.key === 'Escape' && !event.defaultPrevented) {
      leave();
    }
  });

  if (!companyId || !year) {
    return (
      <div className="screen">
        <h1>POS</h1>
        <p className="muted">{companyId ? 'Create a financial year first.' : 'Select or create a company first.'}</p>
      </div>
    );
  }

  const setLine = (at: number, patch: Partial<CartLine>) => {
    fields.clear(saleLineKey(at));
    setCart((c) => c.map((l, i) => (i === at ? { ...l, ...patch } : l)));
  };
  // A removal moves the lines after it up: their errors no longer match.
  const removeLine = (at: number) => {
    fields.clear();
    setCart((c) => c.filter((_, i) => i !== at));
  };
  // Enter in a line goes back to the scanner; Ctrl+Enter (the window's key) completes the sale.
  const lineKeys = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.ctrlKey) return;
    e.preventDefault();
    barcodeRef.current?.focus();
  };

  return (
    <div className="screen pos-screen">
      <h1>
        Transactions › POS (Barcode Sale) <span className="muted small">Ctrl+Enter Complete Sale</span>
      </h1>
      <p className="muted">Compact retail entry — posts through the same Sales voucher engine as the full Sales screen.</p>
      {message && (
        <p ref={messageRef} tabIndex={-1} className="error" role="alert">
          {message}
        </p>
      )}
      <form
        ref={fields.formRef}
        noValidate
        aria-label="Point of sale"
        onSubmit={(e) => {
          e.preventDefault();
          void complete();
        }}
      >
        <div className="card form-grid">
          <Field group label="Customer *" error={fields.errors.customer}>
            <MasterPicker
              master={customers}
              toOption={partyOption}
              value={customerId}
              onChange={(id) => {
                if (id !== '') fields.clear('customer');
                setCustomerId(id);
              }}
              ariaLabel="Customer"
              placeholder="Search customer…"
              required
            />
          </Field>
          <label className="field">
            <span>Place of Supply</span>
            <input value={placeOfSupply} onChange={(e) => setPlaceOfSupply(e.target.value)} />
          </label>
          <Field label="Scan / Enter Barcode" className="wide" error={fields.errors.barcode}>
            <input
              ref={barcodeRef}
              value={barcode}
              placeholder="Scan or type a barcode, then Enter"
              onChange={(e) => setBarcode(e.target.value)}
              onKeyDown={(e) => {
                if (e.key !== 'Enter' || e.ctrlKey || e.nativeEvent.isComposing) return;
                e.preventDefault();
                e.stopPropagation();
                void scan();
              }}
            />
          </Field>
        </div>
        <table className="data-table pos-cart" aria-label="Cart">
          <thead>
            <tr>
              <th>Item</th>
              <th>Qty</th>
              <th>Rate (₹)</th>
              <th>Amount</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {cart.length === 0 ? (
              <tr>
                <td colSpan={5} className="muted">
                  Cart is empty — scan a barcode above.
                </td>
              </tr>
            ) : (
              cart.map((line, at) => {
                const amount = cartLineAmount(line);
                return (
                  <tr key={line.item.id}>
                    <td>{line.item.name}</td>
                    <td>
                      <CheckedControl error={fields.errors[saleLineKey(at)]}>
                        <input
                          aria-label={`Quantity of ${line.item.name}`}
                          style={{ width: 70 }}
                          inputMode="decimal"
                          value={line.qty}
                          onFocus={selectOnFocus}
                          onChange={(e) => setLine(at, { qty: e.target.value })}
                          onKeyDown={lineKeys}
                        />
                      </CheckedControl>
                    </td>
                    <td>
                      <input
                        aria-label={`Rate of ${line.item.name}`}
                        style={{ width: 90 }}
                        inputMode="decimal"
                        value={line.rate}
                        onFocus={selectOnFocus}
                        onChange={(e) => setLine(at, { rate: e.target.value })}
                        onKeyDown={lineKeys}
                      />
                    </td>
                    <td>{amount === null ? '-' : formatRupees(amount)}</td>
                    <td>
                      <button type="button" onClick={() => removeLine(at)}>
                        Remove
                      </button>
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
        <div className="card pos-total">
          <strong>Total: {formatRupees(cartTotal(cart))}</strong>
          <button type="submit" className="primary" title="Complete Sale (Ctrl+Enter)" disabled={posting || customerId === '' || cart.length === 0}>
            {posting ? 'Posting...' : 'Complete Sale'}
          </button>
        </div>
      </form>
      {lastSale && (
        <section className="card pos-receipt" aria-label="Receipt">
          <h2>
            Sale completed: {lastSale.voucher_number}{' '}
            <button type="button" onClick={() => printWithTitle(`Invoice ${lastSale.voucher_number}`)}>
              Print
            </button>
          </h2>
          <div className="pos-receipt-block">
            <div>Invoice: {lastSale.voucher_number}</div>
            <div>Date: {formatDate(lastSale.voucher_date)}</div>
            <div>Taxable: {formatRupees(lastSale.taxable_paise)}</div>
            <div>GST: {formatRupees(lastSale.cgst_paise + lastSale.sgst_paise + lastSale.igst_paise)}</div>
            <div>
              <strong>Grand Total: {formatRupees(lastSale.grand_total_paise)}</strong>
            </div>
          </div>
        </section>
      )}
      <UnsavedChangesDialog
        open={asking}
        canSaveDraft={false}
        title="Discard this sale?"
        message="This sale has items in the cart that haven't been posted yet."
        stayLabel="Continue Sale"
        discardLabel="Discard & Exit"
        onStay={() => setAsking(false)}
        onSaveDraftAndSwitch={() => undefined}
        onDiscardAndSwitch={() => {
          setAsking(false);
          setCart([]);
          onExit();
        }}
      />
    </div>
  );
}
