"""The recogniser's network: character and hashed character-bigram embeddings, dilated convolutions.

Input and output are the runtime's: "input_ids", "attention_mask", "token_type_ids" (int64 [1, n]) ->
"logits" (float [1, n, labels]). The bigram features are computed inside the graph from the ids (a
hash of each token's id with its left and right neighbour's), so the runtime feeds single-character
tokens only. Every layer is a convolution, which exports to plain ONNX Conv and runs well on one core.
"""

import torch
from torch import nn

HASH_MUL = 1000003


class Recogniser(nn.Module):
    def __init__(self, vocab_size, labels, char_dim=128, bigram_dim=48, bigram_buckets=1 << 17, channels=256,
                 dilations=(1, 2, 4, 1), dropout=0.25, lstm=0):
        super().__init__()
        self.bigram_buckets = bigram_buckets
        # Sparse gradients: a step updates only the rows its batch uses.
        self.char_emb = nn.Embedding(vocab_size, char_dim, sparse=True)
        self.bigram_emb = nn.Embedding(bigram_buckets, bigram_dim, sparse=True)
        in_dim = char_dim + 2 * bigram_dim
        self.type_emb = nn.Embedding(2, in_dim)
        nn.init.zeros_(self.type_emb.weight)
        self.drop = nn.Dropout(dropout)
        self.inp = nn.Conv1d(in_dim, channels, 3, padding=1)
        self.blocks = nn.ModuleList(nn.Conv1d(channels, channels, 3, padding=d, dilation=d) for d in dilations)
        # Optionally a bidirectional LSTM over the convolutions' output: the convolutions see 31
        # characters around a token, the LSTM the whole window (long organisation names, a name's
        # role stated far away). Its output joins the convolutions' in the per-token layer.
        self.lstm = nn.LSTM(channels, lstm, batch_first=True, bidirectional=True) if lstm else None
        self.out = nn.Conv1d(channels + 2 * lstm, labels, 1)

    def bigrams(self, ids):
        # Left neighbour's id (0 = [PAD] before the first position) and right neighbour's.
        left = nn.functional.pad(ids, (1, 0))[:, :-1]
        right = nn.functional.pad(ids, (0, 1))[:, 1:]
        lb = torch.remainder(left * HASH_MUL + ids, self.bigram_buckets)
        rb = torch.remainder(ids * HASH_MUL + right, self.bigram_buckets)
        return lb, rb

    def forward(self, input_ids, attention_mask, token_type_ids):
        lb, rb = self.bigrams(input_ids)
        x = torch.cat([self.char_emb(input_ids), self.bigram_emb(lb), self.bigram_emb(rb)], dim=-1)
        x = x + self.type_emb(token_type_ids)
        # Positions outside the mask start from zeros. Training batches hold sentences of one length
        # (no padding), and the runtime feeds one text, so nothing else needs masking.
        mask = attention_mask.unsqueeze(-1).to(x.dtype)  # [b, n, 1]
        x = (self.drop(x) * mask).transpose(1, 2)  # [b, c, n]
        x = torch.relu(self.inp(x))
        for conv in self.blocks:
            x = x + torch.relu(conv(x))
        if self.lstm is not None:
            h, _ = self.lstm(self.drop(x).transpose(1, 2))  # [b, n, 2 * lstm]
            x = torch.cat([x, h.transpose(1, 2)], dim=1)
        return self.out(self.drop(x)).transpose(1, 2)  # [b, n, labels]
