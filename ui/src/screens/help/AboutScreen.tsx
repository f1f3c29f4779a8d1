// Help / System › About: the product, its version, its web address and the
// master database's schema version.
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { PRODUCT_URL } from '../../shell/externalLinks';

export function AboutScreen() {
  const { data: info, error } = useCommand(() => commandApi.getAppInfo(), []);
  return (
    <div className="screen">
      <h1>Help / System › About</h1>
      {error && <p className="error">{error}</p>}
      {info && !error && (
        <section className="card" aria-label="About KORVA ERP">
          <img src="/korva-logo.jpg" alt="KORVA" style={{ height: 36, display: 'block', marginBottom: 12 }} />
          <p>
            <strong>{info.product_name}</strong>
          </p>
          <p>Version: {info.version}</p>
          <p>Website: {PRODUCT_URL}</p>
          <p>Database Schema Version: {info.master_schema_version}</p>
        </section>
      )}
    </div>
  );
}
