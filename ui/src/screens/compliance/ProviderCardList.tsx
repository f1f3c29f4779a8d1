// The provider cards of a settings page, one per provider type in the order
// given, followed by the WhatsApp template mapping wherever WhatsApp is one
// of them.
import { ProviderCard } from './ProviderCard';
import { WhatsAppTemplateMappingCard } from './WhatsAppTemplateMappingCard';
import './providerCards.css';

interface Props {
  companyId: string;
  providerTypes: readonly string[];
  canEdit: boolean;
}

export function ProviderCardList({ companyId, providerTypes, canEdit }: Props) {
  return (
    <div className="provider-cards">
      {providerTypes.map((type) => (
        <ProviderCard key={type} companyId={companyId} providerType={type} canEdit={canEdit} />
      ))}
      {providerTypes.includes('WHATSAPP') && <WhatsAppTemplateMappingCard key={companyId} companyId={companyId} canEdit={canEdit} />}
    </div>
  );
}
